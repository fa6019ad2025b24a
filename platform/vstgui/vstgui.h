// The window toolkit, all of it.
#pragma once

#include "aeffguieditor.h"
#include "cbaseobject.h"
#include "cbitmap.h"
#include "ccontrols.h"
#include "cview.h"
#include "cvstguitimer.h"

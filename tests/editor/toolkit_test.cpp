// The toolkit's pieces on their own: reference counts, views, values, label texts, the timer on
// the test clock, and the bundle's image lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>
#include <thread>

#include "EditorFixture.h"
#include "platform/vstgui/bundle_images.h"

namespace vorpelix::test {
namespace {

using namespace VSTGUI;

// Stores the message pointer itself, not a copy of the text, so a test can check that the timer
// sends the very address of kMsgTimer; the editor's notify goes by that address.
struct Counter : CBaseObject {
    int ticks = 0;
    CBaseObject* lastSender = nullptr;
    const char* lastMessage = nullptr;
    CMessageResult notify(CBaseObject* sender, const char* message) override {
        ++ticks;
        lastSender = sender;
        lastMessage = message;
        return kMessageNotified;
    }
};

// Raises the caller's flag when destroyed, which tells a test about the deletion without reading
// freed memory. The flag must outlive the view.
struct Deleted : CView {
    bool* flag;
    explicit Deleted(bool* flag) : CView(CRect(0, 0, 1, 1)), flag(flag) {}
    ~Deleted() override { *flag = true; }
};

// addView takes the caller's reference without adding one, so the count stays at 1 and the frame's
// end deletes the view. A view that already has a frame is refused, and the refusing frame must
// not free it when it goes.
TEST(Toolkit, ContainerTakesOverTheReferenceOfEachViewItAccepts) {
    bool gone = false;
    auto* view = new Deleted(&gone);
    auto* frame = new CFrame(CRect(0, 0, 10, 10), nullptr, nullptr);
    EXPECT_FALSE(frame->addView(nullptr));
    EXPECT_TRUE(frame->addView(view));
    EXPECT_EQ(view->getNbReference(), 1);
    EXPECT_EQ(view->getFrame(), frame);
    auto* other = new CFrame(CRect(0, 0, 10, 10), nullptr, nullptr);
    EXPECT_FALSE(other->addView(view));
    other->forget();
    EXPECT_FALSE(gone);
    frame->forget();
    EXPECT_TRUE(gone);
}

TEST(Toolkit, ControlValueIsBoundedAndMarksDirtyOnlyWhenItChanges) {
    COnOffButton control(CRect(0, 0, 1, 1), nullptr, 0, nullptr);
    struct Case {
        float set, expected;
    } cases[] = {{0.3f, 0.3f}, {1.5f, 1.0f}, {-2.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {std::numeric_limits<float>::infinity(), 1.0f}, {1.0f, 1.0f}};
    for (const Case& c : cases) {
        // Each case starts from 0.5 with the dirty mark cleared. As no expected value is 0.5, each
        // must set the mark; NaN becomes 0. The unchanged value is tried after the loop.
        control.setValue(0.5f);
        control.takeDirty();
        control.setValue(c.set);
        EXPECT_EQ(control.getValue(), c.expected) << c.set;
        EXPECT_EQ(control.isDirty(), c.expected != 0.5f) << c.set;
    }
    control.setValue(0.7f);
    control.takeDirty();
    control.setValue(0.7f);
    EXPECT_FALSE(control.isDirty());
}

TEST(Toolkit, LabelCopiesAndCutsItsTextAndMarksOnlyRealChanges) {
    char text[] = "100 %";
    CTextLabel label(CRect(0, 0, 32, 12), text);
    text[0] = 'X';
    char out[CTextLabel::kMaxTextLength + 1];
    label.getText(out);
    EXPECT_STREQ(out, "100 %");

    label.takeDirty();
    label.setText("100 %");
    EXPECT_FALSE(label.isDirty());
    label.setText(" 0 %");
    EXPECT_TRUE(label.isDirty());

    const std::string longText(40, '7');
    label.setText(longText.c_str());
    label.getText(out);
    EXPECT_EQ(std::string(out), std::string(CTextLabel::kMaxTextLength, '7'));
    // Many replacements go round the label's slots and still read back whole.
    for (int i = 0; i < 50; ++i) {
        label.setText(std::to_string(i).c_str());
        label.getText(out);
        EXPECT_EQ(std::string(out), std::to_string(i));
    }
}

// Time moves only by clock.advance, and a tick needs a fireDueTimers call once the period has
// passed: nothing at 149, one at 150.
TEST(Toolkit, TimerTicksOnThePeriodOfTheTestClock) {
    TestClock clock;
    Counter target;
    auto* timer = new CVSTGUITimer(&target, 150, true);
    clock.advance(149);
    platform::fireDueTimers();
    EXPECT_EQ(target.ticks, 0);
    clock.advance(1);
    platform::fireDueTimers();
    EXPECT_EQ(target.ticks, 1);
    EXPECT_EQ(target.lastSender, timer);
    EXPECT_EQ(target.lastMessage, CVSTGUITimer::kMsgTimer);
    EXPECT_STREQ(CVSTGUITimer::kMsgTimer, "timer fired");

    // A new period restarts the running timer from now.
    clock.advance(100);
    // The clock stands at 250, so the next tick is due at 300: none at 299, the second at 300.
    EXPECT_TRUE(timer->setFireTime(50));
    clock.advance(49);
    platform::fireDueTimers();
    EXPECT_EQ(target.ticks, 1);
    clock.advance(1);
    platform::fireDueTimers();
    EXPECT_EQ(target.ticks, 2);
    // The same period changes nothing: the phase stays.
    clock.advance(30);
    // At 330 the same period is set again; a restart would move the tick to 380, but it comes at
    // 350.
    EXPECT_FALSE(timer->setFireTime(50));
    clock.advance(20);
    platform::fireDueTimers();
    EXPECT_EQ(target.ticks, 3);
    // A late pass gives one tick, not a burst.
    clock.advance(500);
    platform::fireDueTimers();
    platform::fireDueTimers();
    EXPECT_EQ(target.ticks, 4);

    // A stopped timer keeps its period and stays stopped when the period changes.
    timer->stop();
    EXPECT_TRUE(timer->setFireTime(150));
    EXPECT_FALSE(timer->isRunning());
    clock.advance(1000);
    platform::fireDueTimers();
    EXPECT_EQ(target.ticks, 4);

    timer->start();
    // Dropping the last reference to a running timer must also take it off the schedule, or the
    // pass below would use a freed object.
    timer->forget();
    clock.advance(1000);
    platform::fireDueTimers();
    EXPECT_EQ(target.ticks, 4);
}

TEST(Toolkit, TimerBelongsToTheThreadThatStartedIt) {
    TestClock clock;
    Counter target;
    CVSTGUITimer* timer = nullptr;
    // The join makes the pointer ready to read here. At 60 the period of 50 is over, yet this
    // thread's pass does not tick a timer started on another thread.
    std::thread([&] { timer = new CVSTGUITimer(&target, 50, true); }).join();
    clock.advance(60);
    platform::fireDueTimers();
    EXPECT_EQ(target.ticks, 0);
    // Re-timing moves it to the calling thread.
    timer->setFireTime(40);
    // The new period has to differ from 50, as an equal one would not restart the timer. Set at
    // 60, it is due at 100.
    clock.advance(40);
    platform::fireDueTimers();
    EXPECT_EQ(target.ticks, 1);
    timer->forget();
}

TEST(Toolkit, BundleImageLookupTriesTheExtensionsInOrder) {
    const auto folder = std::filesystem::temp_directory_path() / ("vorpelix-bundle-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto touch = [&](const char* name) { std::ofstream(folder / name) << "x"; };
    EXPECT_EQ(platform::findBundleImage(folder.string(), 128), "");
    // Files are added so that the expected winner comes last each time and has to beat those
    // already there: bmp over pict and jpg, then png over all three.
    touch("bmp00128.pict");
    EXPECT_EQ(platform::findBundleImage(folder.string(), 128), (folder / "bmp00128.pict").string());
    touch("bmp00128.jpg");
    touch("bmp00128.bmp");
    EXPECT_EQ(platform::findBundleImage(folder.string(), 128), (folder / "bmp00128.bmp").string());
    touch("bmp00128.png");
    EXPECT_EQ(platform::findBundleImage(folder.string(), 128), (folder / "bmp00128.png").string());
    touch("bmp00131.png");
    EXPECT_EQ(platform::findBundleImage(folder.string(), 131), (folder / "bmp00131.png").string());
    EXPECT_EQ(platform::findBundleImage(folder.string(), 129), "");
    // A directory with a matching name is not an image file and must not be returned.
    std::filesystem::create_directory(folder / "bmp00130.png");
    EXPECT_EQ(platform::findBundleImage(folder.string(), 130), "");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vorpelix::test

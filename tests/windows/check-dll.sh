#!/bin/sh
# Checks Vorpelix_x64.dll as a file: it exports VSTPluginMain and main, needs no DLL but those of
# Windows itself (no C++ runtime, libgcc or thread-library DLLs), and carries its resources.
set -u
objdump=$1
dll=$2
headers=$("$objdump" -p "$dll") || exit 1
status=0
fail() { echo "FAIL: $*"; status=1; }

exports=$(echo "$headers" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p')
for name in VSTPluginMain main; do
    echo "$exports" | grep -Eq "\] $name\$" || fail "no export $name"
done

imports=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
echo "imports: $(echo $imports)"
for dll_name in $imports; do
    case "$dll_name" in
    kernel32.dll | user32.dll | gdi32.dll | ole32.dll | oleaut32.dll | msvcrt.dll | advapi32.dll | \
        shell32.dll | windowscodecs.dll | comctl32.dll | version.dll | api-ms-win-*) ;;
    *) fail "imports $dll_name, which is not a DLL of Windows" ;;
    esac
done

# The resource directory as objdump prints it, flattened to lines "TYPE NAME LANGUAGE" (type
# entries are indented 3 blanks after the offset, names 5, languages 7).
resources=$(echo "$headers" | sed -n '/The .rsrc Resource Directory section/,$p' | awk '
    /^[0-9a-f]+   Entry: /     { type = $0; sub(/.*(ID|\]): /, "", type); sub(/,.*/, "", type); next }
    /^[0-9a-f]+     Entry: /   { name = $4; sub(/,$/, "", name); next }
    /^[0-9a-f]+       Entry: / { lang = $4; sub(/,$/, "", lang); print type, name, lang }')
has() { echo "$resources" | grep -qx "$1" || fail "no resource $1 ($2)"; }
for id in 80 81 82 83; do
    has "PNG 0x0000$id 0x000409" "image $((0x$id)) in US English"
done
has "0x000010 0x000001 0x000409" "version record"
has "0x000018 0x000002 0x000409" "manifest of a DLL"
[ $status -eq 0 ] && echo "Vorpelix_x64.dll: exports, imports and resources as expected"
exit $status

#!/bin/sh
# package_test.sh: checks the packages that cpack makes. Three .debs: the programs (the
# four programs, compare-brackets and draw-crossing, executable, with the drawing script
# of compare-brackets; their manual pages, compressed; README.md; python3 recommended),
# libcab1 (the shared library, its SONAME link, shlibs and the ldconfig trigger) and
# -dev (the static library, the shared one's link, headers, CMake package and
# pkg-config files, depending on libcab1 of its version), each with its file name,
# control fields and a compressed Debian changelog; the programs extracted from the
# first must print "PROGRAM VERSION" for --version and load no library but the C
# library's, compare-brackets --svg must draw where python3 is installed and
# draw-crossing where matplotlib is; lintian, where installed, may find nothing but the
# missing copyright file (the licence is not chosen yet). The .tar.gz: every file of
# all three. A second cpack run, a second later, must give the same bytes. Usage:
# package_test.sh CPACK CONFIG VERSION: makes the packages of a build with cpack and
# its CPackConfig.cmake, in a scratch folder of its own (so that two runs at once do
# not meet). Limits: needs dpkg-deb and tar; without dpkg-deb it exits 77 (skipped).
# Cost: two cpack runs, one extraction of two .debs, one lintian run.
set -eu

if [ $# -ne 3 ]; then
    echo "usage: package_test.sh CPACK CONFIG VERSION" >&2
    exit 2
fi
cpack=$1 config=$2 version=$3
name=crossings-and-brackets
programs="nearest_crossing brackets_brute brackets_dp brackets_greedy"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
if ! command -v dpkg-deb >/dev/null 2>&1; then
    echo "package_test: dpkg-deb not found: skipped"
    exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/package_test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
dir=$scratch/packages
make_packages() {  # make_packages DIR
    "$cpack" --config "$config" -B "$1" > "$scratch/cpack.log" 2>&1 || {
        cat "$scratch/cpack.log" >&2
        echo "FAIL: cpack exit status $?" >&2
        exit 1
    }
    rm -rf "$1/_CPack_Packages"
}
make_packages "$dir"

# Exactly one package of each kind for this version.
only() {  # only KIND FILE...
    kind=$1
    shift
    if [ $# -ne 1 ] || [ ! -f "$1" ]; then
        echo "FAIL: want exactly one $kind in $dir, have: $*" >&2
        exit 1
    fi
    echo "$1"
}
major=${version%%.*}
lib=libcab$major
deb=$(only .deb "$dir"/"$name"_"$version"-*.deb)
dev=$(only .deb "$dir"/"$name"-dev_"$version"-*.deb)
run=$(only .deb "$dir"/"$lib"_"$version"-*.deb)
tgz=$(only .tar.gz "$dir"/"$name"-"$version"-*.tar.gz)

# The same bytes from a second run of the same commit, a second later (time stamps come
# from the commit, not the clock).
sleep 1
make_packages "$scratch/again"
for f in "$dir"/*; do
    cmp -s "$f" "$scratch/again/$(basename "$f")" ||
        fail "$(basename "$f") differs between two package runs: $(cmp "$f" "$scratch/again/$(basename "$f")" 2>&1)"
done

# Control fields.
for package in "$deb" "$dev" "$run"; do
    field() { dpkg-deb -f "$package" "$1"; }
    case $package in *-dev_*) want_name=$name-dev ;; */"$lib"_*) want_name=$lib ;; *) want_name=$name ;; esac
    [ "$(field Package)" = "$want_name" ] || fail "Package is '$(field Package)', not $want_name"
    case $(field Version) in
        "$version" | "$version"-[0-9]*) ;;
        *) fail "Version is '$(field Version)', not $version" ;;
    esac
    for f in Maintainer Description Architecture Section Priority; do
        [ -n "$(field "$f")" ] || fail "$want_name: no $f field"
    done
    case $(field Maintainer) in
        *'<'*@localhost'>'*) fail "Maintainer '$(field Maintainer)' is on localhost" ;;
        *'<'*@*'>'*) ;;
        *) fail "Maintainer '$(field Maintainer)' has no address" ;;
    esac
    arch=$(field Architecture)
    want_file="${want_name}_${version}-1_${arch}.deb"
    [ "$(basename "$package")" = "$want_file" ] || fail "file name $(basename "$package"), not $want_file"
done
case $(dpkg-deb -f "$deb" Depends) in *libc6*) ;; *) fail "Depends '$(dpkg-deb -f "$deb" Depends)' does not name libc6" ;; esac
# A sanitizer build's programs load the sanitizers' runtimes and the shared C++ runtime:
# there only the release build's packages show what the programs link.
case $(dpkg-deb -f "$deb" Depends) in *libasan* | *libubsan* | *libtsan*) sanitized=1 ;; *) sanitized=0 ;; esac
if [ "$sanitized" = 0 ]; then
    case $(dpkg-deb -f "$deb" Depends) in *libcab* | *libstdc++*) fail "the programs depend on '$(dpkg-deb -f "$deb" Depends)'" ;; esac
fi
case $(dpkg-deb -f "$deb" Recommends) in *python3*) ;; *) fail "the programs do not recommend python3" ;; esac
case $(dpkg-deb -f "$run" Depends) in *libc6*libstdc++6*) ;; *) fail "$lib Depends '$(dpkg-deb -f "$run" Depends)'" ;; esac
case $(dpkg-deb -f "$dev" Depends) in *"$lib (= $version-"[0-9]*")"*) ;; *) fail "-dev Depends '$(dpkg-deb -f "$dev" Depends)', not $lib of its version" ;; esac
# The shared library's control files: shlibs for packages built against it, and the
# ldconfig trigger rather than scripts.
dpkg-deb -e "$run" "$scratch/control"
grep -qx "libcab $major $lib (>= $version-[0-9]*)" "$scratch/control/shlibs" ||
    fail "$lib shlibs: $(cat "$scratch/control/shlibs" 2>&1)"
grep -qx "activate-noawait ldconfig" "$scratch/control/triggers" 2>/dev/null || fail "$lib has no ldconfig trigger"
[ ! -e "$scratch/control/postinst" ] && [ ! -e "$scratch/control/postrm" ] || fail "$lib has maintainer scripts"

# Contents: the listing of `dpkg-deb -c` has the mode first and the path last.
dpkg-deb -c "$deb" > "$scratch/deb.list"
dpkg-deb -c "$dev" > "$scratch/dev.list"
dpkg-deb -c "$run" > "$scratch/run.list"
tar -tzvf "$tgz" > "$scratch/tgz.list"
has() {  # has KIND PATTERN WHAT: some line of the KIND listing matches the pattern
    grep -Eq "$2" "$scratch/$1.list" || fail "$3 missing from the .$1"
}
hasnt() {  # hasnt KIND PATTERN WHAT
    if grep -Eq "$2" "$scratch/$1.list"; then fail "$3 in the .$1"; fi
}
for list in deb tgz; do
    for p in $programs compare-brackets draw-crossing; do
        has "$list" "^-rwxr-xr-x .*/bin/$p\$" "executable bin/$p"
        has "$list" "/share/man/man1/$p\\.1\\.gz\$" "compressed man page $p.1.gz"
    done
    has "$list" "/share/doc/$name/README\\.md\$" "README.md"
    has "$list" "/share/$name/bracket_arcs\\.py\$" "bracket_arcs.py (compare-brackets --svg)"
done
for list in run tgz; do
    has "$list" "^-rw-r--r-- .*/lib[^ ]*/libcab\\.so\\.$version\$" "libcab.so.$version"
    has "$list" "^l.*/lib[^ ]*/libcab\\.so\\.$major -> libcab\\.so\\.$version\$" "the link libcab.so.$major"
done
for list in dev tgz; do
    has "$list" "^l.*/lib[^ ]*/libcab\\.so -> libcab\\.so\\.$major\$" "the link libcab.so"
    has "$list" "/lib[^ ]*/lib[^/ ]+\\.a\$" "a static library"
    has "$list" "/include/cab/.+\\.hpp\$" "headers"
    has "$list" "/lib[^ ]*/cmake/.+-config\\.cmake\$" "CMake package files"
    has "$list" "/lib[^ ]*/pkgconfig/cab\\.pc\$" "pkg-config file"
done
has deb "/share/doc/$name/changelog\\.Debian\\.gz\$" "changelog"
has dev "/share/doc/$name-dev/changelog\\.Debian\\.gz\$" "changelog"
has run "/share/doc/$lib/changelog\\.Debian\\.gz\$" "changelog"
hasnt deb "\\.(a|hpp|pc)\$|\\.so" "a library file"
hasnt dev "/bin/|^-.*\\.so\\." "a program or the shared library"
hasnt run "/bin/|\\.(a|hpp|pc)\$|\\.so\$" "a program or a development file"

# lintian: nothing but the copyright file, which waits for the licence.
if command -v lintian >/dev/null 2>&1; then
    lintian "$deb" "$dev" "$run" > "$scratch/lintian" 2>&1 || true
    if grep -E '^[EWIP]: ' "$scratch/lintian" | grep -v ': no-copyright-file$' >&2; then
        fail "lintian found the above"
    fi
fi

# The programs, extracted from the .deb, run and know their version.
dpkg-deb -x "$deb" "$scratch/root"
for p in $programs; do
    exe=$(find "$scratch/root" -path "*/bin/$p" -type f | head -n 1)
    if [ -z "$exe" ]; then
        fail "$p not extracted"
        continue
    fi
    got=$("$exe" --version </dev/null 2>&1) || fail "$p --version: exit status $?"
    [ "$got" = "$p $version" ] || fail "$p --version printed '$got', not '$p $version'"
    # Linked against the static library and the C++ runtime: the C library's own alone.
    if [ "$sanitized" = 0 ] && command -v objdump >/dev/null 2>&1; then
        needed=$(objdump -p "$exe" | awk '$1 == "NEEDED" { print $2 }' | grep -Ev '^(libc|libm|ld-linux[^ ]*)\.so' || true)
        [ -z "$needed" ] || fail "$p loads $needed"
    fi
done
# The shared library, extracted, has its SONAME.
dpkg-deb -x "$run" "$scratch/root"
so=$(find "$scratch/root" -name "libcab.so.$version" -type f | head -n 1)
if command -v objdump >/dev/null 2>&1 && [ -n "$so" ]; then
    objdump -p "$so" | grep -Eq "^ *SONAME +libcab\.so\.$major\$" || fail "libcab.so.$version has no SONAME libcab.so.$major"
fi

# compare-brackets --svg, extracted, finds its drawing script where it is installed.
if command -v python3 >/dev/null 2>&1; then
    cb=$(find "$scratch/root" -path "*/bin/compare-brackets" -type f | head -n 1)
    if [ -n "$cb" ]; then
        BRACKETS_BIN=$(dirname "$cb") sh "$cb" --svg "$scratch/arcs.svg" '((?)' > /dev/null 2> "$scratch/arcs.err" ||
            fail "compare-brackets --svg: $(cat "$scratch/arcs.err")"
        [ -s "$scratch/arcs.svg" ] || fail "compare-brackets --svg drew nothing"
    fi
    # draw-crossing, extracted, with the extracted nearest_crossing, where matplotlib is.
    dc=$(find "$scratch/root" -path "*/bin/draw-crossing" -type f | head -n 1)
    if [ -n "$dc" ] && /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
        printf '2 1\n1 0 0\n0 1 0\n1 1 -2\n' > "$scratch/sqrt2.in"
        CROSSING_BIN=$(dirname "$dc") "$dc" "$scratch/sqrt2.in" > /dev/null 2> "$scratch/draw.err" ||
            fail "draw-crossing: $(cat "$scratch/draw.err")"
        [ -s "$scratch/sqrt2.svg" ] || fail "draw-crossing drew nothing"
    fi
fi

if [ "$failures" -gt 0 ]; then
    echo "package_test: $failures failures; the .deb holds:" >&2
    cat "$scratch/deb.list" >&2
    exit 1
fi
echo "package_test: $(basename "$deb"), $(basename "$run"), $(basename "$dev") and $(basename "$tgz") hold what they should, and a second run gave the same bytes"

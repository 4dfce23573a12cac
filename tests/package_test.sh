#!/bin/sh
# package_test.sh: checks the packages that cpack wrote into a folder. Two .debs: the
# programs (the four programs and compare-brackets, executable, with its drawing script;
# their manual pages, compressed; README.md) and -dev (a static library, headers, CMake
# package and pkg-config files), each with its file name, control fields and a
# compressed Debian changelog; the programs extracted from the first must print
# "PROGRAM VERSION" for --version, and compare-brackets --svg must draw where python3 is
# installed; lintian, where installed, may find nothing but the missing copyright file
# (the licence is not chosen yet). The .tar.gz: every file of both. Usage:
# package_test.sh CPACK CONFIG VERSION: makes the packages of a build with cpack and
# its CPackConfig.cmake, in a scratch folder of its own (so that two runs at once do
# not meet). Limits: needs dpkg-deb and tar; without dpkg-deb it exits 77 (skipped).
# Cost: one cpack run, one extraction of the .deb, one lintian run.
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
"$cpack" --config "$config" -B "$dir" > "$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log" >&2
    echo "FAIL: cpack exit status $?" >&2
    exit 1
}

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
deb=$(only .deb "$dir"/"$name"_"$version"-*.deb)
dev=$(only .deb "$dir"/"$name"-dev_"$version"-*.deb)
tgz=$(only .tar.gz "$dir"/"$name"-"$version"-*.tar.gz)

# Control fields.
for package in "$deb" "$dev"; do
    field() { dpkg-deb -f "$package" "$1"; }
    case $package in *-dev_*) want_name=$name-dev ;; *) want_name=$name ;; esac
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

# Contents: the listing of `dpkg-deb -c` has the mode first and the path last.
dpkg-deb -c "$deb" > "$scratch/deb.list"
dpkg-deb -c "$dev" > "$scratch/dev.list"
tar -tzvf "$tgz" > "$scratch/tgz.list"
has() {  # has KIND PATTERN WHAT: some line of the KIND listing matches the pattern
    grep -Eq "$2" "$scratch/$1.list" || fail "$3 missing from the .$1"
}
hasnt() {  # hasnt KIND PATTERN WHAT
    if grep -Eq "$2" "$scratch/$1.list"; then fail "$3 in the .$1"; fi
}
for list in deb tgz; do
    for p in $programs compare-brackets; do
        has "$list" "^-rwxr-xr-x .*/bin/$p\$" "executable bin/$p"
        has "$list" "/share/man/man1/$p\\.1\\.gz\$" "compressed man page $p.1.gz"
    done
    has "$list" "/share/doc/$name/README\\.md\$" "README.md"
    has "$list" "/share/$name/bracket_arcs\\.py\$" "bracket_arcs.py (compare-brackets --svg)"
done
for list in dev tgz; do
    has "$list" "/lib[^ ]*/lib[^/ ]+\\.a\$" "a static library"
    has "$list" "/include/cab/.+\\.hpp\$" "headers"
    has "$list" "/lib[^ ]*/cmake/.+-config\\.cmake\$" "CMake package files"
    has "$list" "/lib[^ ]*/pkgconfig/cab\\.pc\$" "pkg-config file"
done
has deb "/share/doc/$name/changelog\\.Debian\\.gz\$" "changelog"
has dev "/share/doc/$name-dev/changelog\\.Debian\\.gz\$" "changelog"
hasnt deb "\\.(a|hpp|pc)\$" "a library file"
hasnt dev "/bin/" "a program"

# lintian: nothing but the copyright file, which waits for the licence.
if command -v lintian >/dev/null 2>&1; then
    lintian "$deb" "$dev" > "$scratch/lintian" 2>&1 || true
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
done

# compare-brackets --svg, extracted, finds its drawing script where it is installed.
if command -v python3 >/dev/null 2>&1; then
    cb=$(find "$scratch/root" -path "*/bin/compare-brackets" -type f | head -n 1)
    if [ -n "$cb" ]; then
        BRACKETS_BIN=$(dirname "$cb") sh "$cb" --svg "$scratch/arcs.svg" '((?)' > /dev/null 2> "$scratch/arcs.err" ||
            fail "compare-brackets --svg: $(cat "$scratch/arcs.err")"
        [ -s "$scratch/arcs.svg" ] || fail "compare-brackets --svg drew nothing"
    fi
fi

if [ "$failures" -gt 0 ]; then
    echo "package_test: $failures failures; the .deb holds:" >&2
    cat "$scratch/deb.list" >&2
    exit 1
fi
echo "package_test: $(basename "$deb"), $(basename "$dev") and $(basename "$tgz") hold what they should"

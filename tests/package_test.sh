#!/bin/sh
# package_test.sh: checks the packages that cpack wrote into a folder. The .deb: its file
# name, its control fields, its contents (the four programs, executable; their manual
# pages; a static library, headers and CMake package files), and the programs extracted
# from it, each of which must print "PROGRAM VERSION" for --version. The .tar.gz: the same
# files. Usage: package_test.sh DIR VERSION. Limits: needs dpkg-deb and tar; without
# dpkg-deb it exits 77 (skipped). Cost: one extraction of the .deb into a scratch folder.
set -eu

if [ $# -ne 2 ]; then
    echo "usage: package_test.sh DIR VERSION" >&2
    exit 2
fi
dir=$1 version=$2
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

# Exactly one package of each kind for this version (packages of others may linger).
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
tgz=$(only .tar.gz "$dir"/"$name"-"$version"-*.tar.gz)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/package_test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$name" ] || fail "Package is '$(field Package)'"
case $(field Version) in
    "$version" | "$version"-[0-9]*) ;;
    *) fail "Version is '$(field Version)', not $version" ;;
esac
for f in Maintainer Description Depends Architecture Section Priority; do
    [ -n "$(field "$f")" ] || fail "no $f field"
done
case $(field Maintainer) in *'<'*@*'>'*) ;; *) fail "Maintainer '$(field Maintainer)' has no address" ;; esac
case $(field Depends) in *libc6*) ;; *) fail "Depends '$(field Depends)' does not name libc6" ;; esac
arch=$(field Architecture)
want_file="${name}_${version}-1_${arch}.deb"
[ "$(basename "$deb")" = "$want_file" ] || fail "file name $(basename "$deb"), not $want_file"

# Contents: the listing of `dpkg-deb -c` has the mode first and the path last.
dpkg-deb -c "$deb" > "$scratch/deb.list"
tar -tzvf "$tgz" > "$scratch/tgz.list"
has() {  # has KIND PATTERN WHAT: some line of the KIND listing matches the pattern
    grep -Eq "$2" "$scratch/$1.list" || fail "$3 missing from the .$1"
}
for list in deb tgz; do
    for p in $programs; do
        has "$list" "^-rwxr-xr-x .*/bin/$p\$" "executable bin/$p"
        has "$list" "/share/man/man1/$p\\.1(\\.gz)?\$" "man page $p.1"
    done
    has "$list" "/lib[^ ]*/lib[^/ ]+\\.a\$" "a static library"
    has "$list" "/include/.+\\.hpp\$" "headers"
    has "$list" "/lib[^ ]*/cmake/.+-config\\.cmake\$" "CMake package files"
done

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

if [ "$failures" -gt 0 ]; then
    echo "package_test: $failures failures; the .deb holds:" >&2
    cat "$scratch/deb.list" >&2
    exit 1
fi
echo "package_test: $(basename "$deb") and $(basename "$tgz") hold what they should"

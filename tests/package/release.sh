# What the release tests share; sourced.
#
#   copy_sources <source folder> <folder>
#       copies the sources into <folder>, a new git work tree whose index
#       holds them: the files that git tracks or would track, as they are
#       in the work tree (so uncommitted changes are built too), or,
#       without git, every file but those of a build folder.
#   build_package <folder> <TZ> <umask> <log>
#       runs dpkg-buildpackage -us -uc -b in <folder>, as a release is
#       made: SOURCE_DATE_EPOCH unset, so that it comes from
#       debian/changelog.
. "$(dirname "$0")/../skip.sh"

for program in git dpkg-buildpackage dpkg-checkbuilddeps dh; do
    command -v $program >/dev/null 2>&1 ||
        skip "$program is not installed (Debian packages git, dpkg-dev, debhelper)"
done

copy_sources() {
    rm -rf "$2"
    mkdir -p "$2"
    if [ -e "$1/.git" ]; then
        (cd "$1" && git ls-files -z --cached --others --exclude-standard |
             tar --null -T - --ignore-failed-read -cf -)
    else
        (cd "$1" && tar --exclude=./.git --exclude-tag-all=CMakeCache.txt -cf - .)
    fi | (cd "$2" && tar -xf -) || { echo "FAIL: can't copy $1 to $2"; exit 1; }
    (cd "$2" && git init -q && git add -A) || { echo "FAIL: can't make a git tree of $2"; exit 1; }
    missing=$(cd "$2" && dpkg-checkbuilddeps 2>&1) ||
        skip "the package's build dependencies: $missing"
}

build_package() {
    started=$(date +%s)
    (
        cd "$1" && umask "$3" && export TZ="$2" && unset SOURCE_DATE_EPOCH &&
        DEB_BUILD_OPTIONS="parallel=4${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}" \
            dpkg-buildpackage -us -uc -b
    ) > "$4" 2>&1 || { echo "FAIL: dpkg-buildpackage in $1 failed:"; tail -n 30 "$4"; exit 1; }
    echo "built the package in $1 in $(($(date +%s) - started)) s (TZ=$2, umask $3)"
}

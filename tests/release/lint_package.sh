#!/usr/bin/env bash
# The native program's Debian package as a distribution would take it: Debian's file name, an
# extended description, the manual page and the changelog inside, and lintian clean of every
# error and warning but the two that are the owner's to settle (the licence and the
# maintainer's address). Usage: lint_package.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
(cd "$build" && cpack -B "$work" >/dev/null)
package="$work/marbelquintorvex_1.0_amd64.deb"
fail() {
    echo "FAILED: $*"
    exit 1
}
[ -f "$package" ] || fail "no $package; cpack made: $(ls "$work")"
description=$(dpkg-deb -f "$package" Description)
[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] || fail "no extended description: $description"
contents=$(dpkg-deb -c "$package")
for wanted in ./usr/bin/marbelquintorvex ./usr/share/man/man1/marbelquintorvex.1.gz \
    ./usr/share/doc/marbelquintorvex/changelog.gz \
    ./usr/share/applications/org.marbelquintorvex.viewer.desktop \
    ./usr/share/metainfo/org.marbelquintorvex.viewer.metainfo.xml; do
    grep -q " $wanted\$" <<<"$contents" || fail "$wanted is not in the package"
done
report=$(lintian --suppress-tags malformed-contact,no-copyright-file "$package" 2>&1 |
    grep -v '^running with root privileges' || true)
if grep -qE '^[EW]: ' <<<"$report"; then
    fail "lintian: $report"
fi
# The metainfo as the package installs it, checked as software centres read it: no error, no
# warning (appstreamcli fails on either).
mkdir -p "$work/unpacked"
dpkg-deb -x "$package" "$work/unpacked"
metainfo="$work/unpacked/usr/share/metainfo/org.marbelquintorvex.viewer.metainfo.xml"
validation=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli: $validation"
grep -qE '^[EW]: ' <<<"$validation" && fail "appstreamcli: $validation"
echo "the package is lint-clean: $package; its metainfo is valid"

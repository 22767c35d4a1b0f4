#!/usr/bin/env bash
# The Debian package from end to end: scripts/package.sh builds it from BUILD_DIR, lintian finds
# no error in it, apt-get installs it on this machine, the programs run from /usr/bin as root and
# as an ordinary user and write only into their XDG folders, never under /usr, and apt-get
# removes it again. Changes the machine, so it needs root; exits 77 (skipped) without.
# Usage: debian_package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1") source_dir=$(realpath "$2")
export PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8
if [[ $(id -u) -ne 0 ]]; then
  echo "skipped: installing a package needs root"
  exit 77
fi

user=pelmora-package-test
work=$(mktemp -d)
chmod 755 "$work"
created_user=
apt_options=(-y -qq -o DPkg::Lock::Timeout=600)
cleanup() {
  if dpkg-query -W -f='${Status}' pelmora 2>/dev/null | grep -q ' installed$'; then
    apt-get remove "${apt_options[@]}" pelmora >/dev/null || true
  fi
  [[ -n $created_user ]] && userdel "$user" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

echo "== Building the package"
deb=$("$source_dir/scripts/package.sh" "$build" "$work/deb" | tail -n 1)
[[ $(basename "$deb") =~ ^pelmora_[0-9][A-Za-z0-9.+~]*_[a-z0-9]+\.deb$ ]] || fail "package name: $deb"
echo "$deb"

echo "== Fields and files"
dpkg-deb -f "$deb" Package Version Depends Recommends
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "Depends lacks the Qt libraries"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "Depends lacks libc6"
[[ $(dpkg-deb -f "$deb" Recommends) == \
   "imagemagick, libjpeg-turbo-progs, webp, libavif-bin, libjxl-tools" ]] || fail "Recommends"
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/files"
for file in /usr/bin/pelmora /usr/bin/pelmora-cli /usr/share/pelmora/help.html \
  /usr/share/applications/pelmora.desktop /usr/share/icons/hicolor/scalable/apps/pelmora.svg \
  /usr/share/man/man1/pelmora.1.gz /usr/share/man/man1/pelmora-cli.1.gz \
  /usr/share/bash-completion/completions/pelmora-cli /usr/share/doc/pelmora/copyright; do
  grep -qxF "$file" "$work/files" || fail "$file is not in the package"
done

echo "== lintian"
# Errors fail the test; warnings are shown for the record.
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$work/lintian.txt" ||
  fail "lintian reports errors"

echo "== Installing"
apt-get install "${apt_options[@]}" --no-install-recommends "$deb" >/dev/null
[[ -x /usr/bin/pelmora-cli && -x /usr/bin/pelmora ]] || fail "the programs are not in /usr/bin"
zcat /usr/share/man/man1/pelmora-cli.1.gz | grep -q -- 'similarity' ||
  fail "the manual page lacks the analysis options"

cp "$source_dir/samples/chelsea.bmp" "$work/sample.bmp"
chmod 644 "$work/sample.bmp"
if ! id "$user" >/dev/null 2>&1; then
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
  created_user=yes
fi
mkdir "$work/root-home" "$work/user-home"
chown "$user:" "$work/user-home"

touch "$work/before"
sleep 1  # coarse file times must still tell the runs' writes apart

# run AS HOME COMMAND...: a clean login-like environment, no PELMORA_HOME, no XDG variables.
run() {
  local as=$1 home=$2
  shift 2
  local clean=(env -i "HOME=$home" PATH=/usr/bin:/bin LC_ALL=C.UTF-8)
  if [[ $as == root ]]; then "${clean[@]}" "$@"; else runuser -u "$as" -- "${clean[@]}" "$@"; fi
}

for as in root "$user"; do
  home=$work/root-home
  [[ $as == root ]] || home=$work/user-home
  echo "== Running from /usr/bin as $as"
  version=$(run "$as" "$home" pelmora-cli --version)
  echo "$version"
  grep -qxF "Settings file: $home/.config/pelmora/Pelmora.ini" <<<"$version" ||
    fail "settings file of $as"
  grep -qxF "Logs and work folder: $home/.local/state/pelmora/" <<<"$version" ||
    fail "state folder of $as"
  run "$as" "$home" pelmora-cli analyze "$work/sample.bmp" >"$work/analyze-$as.txt" ||
    fail "pelmora-cli analyze as $as: $(cat "$work/analyze-$as.txt")"
  grep -q "Best choice" "$work/analyze-$as.txt" || fail "no best choice: $(cat "$work/analyze-$as.txt")"
  [[ -f $home/.local/state/pelmora/BestStat.log ]] || fail "no BestStat.log in the state folder of $as"
  help=$(run "$as" "$home" pelmora --help) && [[ $help == "Usage: pelmora"* ]] ||
    fail "pelmora --help as $as"
done

echo "== The window starts from /usr/bin (its libraries are all there)"
status=0
run root "$work/root-home" env QT_QPA_PLATFORM=offscreen timeout 5 pelmora >/dev/null 2>&1 ||
  status=$?
[[ $status -eq 124 ]] || fail "pelmora ended with $status before it was stopped"

echo "== Nothing written under /usr"
written=$(find /usr -newer "$work/before" 2>/dev/null | head -n 20)
[[ -z $written ]] || fail "written under /usr: $written"

echo "== bash completion as installed"
words=$(bash -c 'source /usr/share/bash-completion/completions/pelmora-cli
  COMP_WORDS=(pelmora-cli ana); COMP_CWORD=1; _pelmora_cli; echo "${COMPREPLY[*]}"')
[[ $words == analyze ]] || fail "completion gave '$words'"

echo "== Removing"
apt-get remove "${apt_options[@]}" pelmora >/dev/null
[[ ! -e /usr/bin/pelmora-cli && ! -e /usr/share/pelmora ]] || fail "files left after removal"
echo "Debian package test passed"

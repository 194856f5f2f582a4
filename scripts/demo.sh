#!/usr/bin/env bash
# The main job on a fresh machine: builds Tessaly, packs the sample application (examples/hello)
# into a setup program, installs it silently into a fresh machine folder, shows what it installed,
# starts it, uninstalls it and shows that the machine is as it was before. With the mingw-w64
# toolchain it also builds the Windows setup.exe of the sample, and with Wine installs it silently
# into a 32-bit prefix of its own and uninstalls it again.
# Set WINEPREFIX to choose the machine folder; by default a new temporary one is used.
# DEMO_WINE=0 skips everything that runs through wine.
# Exit status: 0 when every part worked, 1 when a part failed or is not in this build (each such
# part says so where it happens and again at the end).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/deps.sh
cmake --preset release >/dev/null
# The programs the demo needs; those a build does not know yet are left out (and named below).
known_targets=$(cmake --build --preset release --target help 2>/dev/null || true)
targets=()
for target in tessaly tessaly-setup tessaly-uninstall tessaly-resume tessaly-terminal-ui; do
  grep -q "^$target:" <<<"$known_targets" && targets+=("$target")
done
cmake --build --preset release -j "$(nproc)" --target "${targets[@]}"
tessaly=$root/build/release/tools/tessaly/tessaly

problems=()
problem() { echo "!! $*"; problems+=("$*"); }
section() { printf '\n== %s\n' "$*"; }
has_command() { "$tessaly" "$1" --help >/dev/null 2>&1; }

work=$(mktemp -d /tmp/tessaly-demo-XXXXXX)
export WINEPREFIX="${WINEPREFIX:-$work/machine}"
section "a fresh machine folder: $WINEPREFIX"
"$tessaly" machine init
# Windows has the key of the uninstall entries from the start; the uninstaller removes only the
# application's entry in it.
"$tessaly" reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /f >/dev/null

app_key='HKLM\Software\Tessaly Samples\Hello'
app_id=TessalyHello

# What the machine holds, to compare after the uninstall: every file and folder (with its content's
# digest) and the registry files without the times Windows keeps per key and without the machine's
# record of a restart request (the sample's environment variable asks for one), which belongs to
# the machine rather than to the application.
snapshot() {  # folder to write to
  mkdir -p "$1"
  (cd "$WINEPREFIX" && find . ! -name .tessaly-registry.lock | sort | while read -r path; do
    if [ -f "$path" ] && [ "${path%.reg}" = "$path" ] && [ ! -L "$path" ]; then
      echo "$path $(sha256sum <"$path" | cut -c1-16)"
    elif [ "${path%.reg}" = "$path" ]; then
      echo "$path"
    fi
  done) >"$1/files"
  for file in system.reg user.reg userdef.reg; do
    sed -e '/^#time=/d' -e 's/^\(\[.*\]\) [0-9]*$/\1/' "$WINEPREFIX/$file" |
      awk '/^\[/ { skip = ($0 ~ /^\[Software\\\\Tessaly\\\\Machine\]/) } !skip' >"$1/$file"
  done
}
snapshot "$work/before"

section "the toolbox on this machine"
"$tessaly" reg query 'HKLM\Software\Microsoft\Windows NT\CurrentVersion' /v ProductName
"$tessaly" eval "FolderExists('%ProgramFiles%') and '%OSVersion%' = 'XP'"

section "the sample project packed: a setup program and Extras.xop"
packed=$work/packed
mkdir -p "$packed"
# The engine that ships is the stripped one: the package must start within its first 524272 bytes.
strip -o "$packed/engine" build/release/tools/setup/tessaly-setup
pack_options=()
if "$tessaly" pack --help | grep -q -- '--terminal-ui'; then
  pack_options+=(--terminal-ui)
else
  problem "this build's tessaly pack cannot add the terminal UI plug-in: the sample is packed without it"
fi
"$tessaly" pack examples/hello --stub "$packed/engine" --output "$packed/out" "${pack_options[@]}"
ls -l "$packed/out"
if "$tessaly" package list "$packed/out/setup" >"$work/presetup.txt" 2>/dev/null; then
  for program in Uninstall.exe Resume.exe; do
    grep -qi "$program" "$work/presetup.txt" || problem "the setup program carries no $program"
  done
fi

section "silent installation: setup /s"
installed=false
set +e
"$packed/out/setup" /s </dev/null
status=$?
set -e
if [ "$status" -eq 0 ]; then
  installed=true
  echo "setup finished with status 0"
else
  problem "the installation failed (setup status $status)"
fi

install_dir=$("$tessaly" reg query "$app_key" /v InstallPath 2>/dev/null |
  sed -n 's/.*REG_SZ[[:space:]]*//p' | head -n 1 || true)
host_install_dir=""
if [ -n "$install_dir" ]; then
  host_install_dir="$WINEPREFIX/drive_c/$(printf '%s' "${install_dir#?:\\}" | tr '\\' '/')"
fi

if $installed; then
  section "installed files in $install_dir"
  if [ -n "$host_install_dir" ] && [ -d "$host_install_dir" ]; then
    (cd "$host_install_dir" && find . -type f -printf '%10s  %p\n' | sort -k2)
  else
    problem "the installation folder is not there"
  fi
  section "its registry key"
  "$tessaly" reg query "$app_key" || problem "the registry key is missing"
  "$tessaly" reg query 'HKCU\Environment' /v HELLO_HOME || problem "the environment entry is missing"
  section "its INI entry"
  cat "$host_install_dir/hello.ini" 2>/dev/null || problem "hello.ini is missing"
  section "its Start menu shortcut"
  link=$(find "$WINEPREFIX/drive_c" -iname 'Hello.lnk' | head -n 1)
  if [ -n "$link" ]; then
    echo "$link"
    lnkinfo "$link" | sed -n '/Local path\|Working directory\|Description\|Relative path/p'
  else
    problem "no shortcut Hello.lnk was created"
  fi
  section "the uninstall entry: tessaly list"
  if has_command list; then
    "$tessaly" list || problem "tessaly list failed"
  else
    problem "this build has no 'tessaly list'"
    "$tessaly" reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$app_id" ||
      problem "no uninstall entry"
  fi

  section "the installed program"
  HELLO_HOME=$install_dir sh "$host_install_dir/hello.sh" || problem "the host program did not run"
  if command -v wine >/dev/null && [ "${DEMO_WINE:-1}" != 0 ]; then
    # In a copy of the machine: wine's first start fills the folder with its own files, which are
    # not the application's and would hide whether the uninstall put the machine back.
    echo "-- hello.bat through wine (in a copy of the machine; the first start takes a while)"
    cp -a "$WINEPREFIX" "$work/wine-machine"
    WINEPREFIX=$work/wine-machine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
      timeout 300 wine cmd /c "$install_dir\\hello.bat" </dev/null 2>/dev/null | tr -d '\r' ||
      problem "hello.bat did not run through wine"
  else
    echo "-- wine is not here (or DEMO_WINE=0): the Windows side is not started"
  fi

  section "uninstall: tessaly uninstall $app_id --silent"
  if has_command uninstall; then
    if "$tessaly" uninstall "$app_id" --silent </dev/null; then
      section "the machine after the uninstall"
      snapshot "$work/after"
      if diff -r "$work/before" "$work/after" >"$work/difference"; then
        echo "the machine is as it was before the installation (files and registry)"
      else
        problem "the uninstall left the machine changed:"
        cat "$work/difference"
      fi
      "$tessaly" list 2>/dev/null || true
    else
      problem "tessaly uninstall failed"
    fi
  else
    problem "this build has no 'tessaly uninstall': the application stays installed"
  fi
fi

section "the Windows setup.exe (mingw-w64 i686, the windows preset)"
windows_out=""
if command -v i686-w64-mingw32-g++-win32 >/dev/null && command -v i686-w64-mingw32-windres >/dev/null; then
  echo "the mingw-w64 toolchain is here: building the Windows engine, Uninstall.exe and Resume.exe"
  if cmake --preset windows >"$work/windows-configure.log" 2>&1 &&
     cmake --build --preset windows -j "$(nproc)" --target setup tessaly-uninstall tessaly-resume >"$work/windows-build.log" 2>&1; then
    windows=$root/build/windows
    # Beside the prefix template of the Windows tests, whose system files the prefix shares.
    windows_demo=$windows/demo
    rm -rf "$windows_demo"
    windows_out=$windows_demo/z/dist
    mkdir -p "$windows_out"
    "$tessaly" pack examples/hello --output "$windows_out" --stub "$windows/tools/setup/setup.exe" \
      --uninstaller "$windows/tools/uninstall/Uninstall.exe" --resume-program "$windows/tools/resume/Resume.exe" ||
      { problem "tessaly pack could not make the Windows setup.exe"; windows_out=""; }
    if [ -n "$windows_out" ]; then
      echo "setup.exe without a package: $(stat -c %s "$windows/tools/setup/setup.exe") bytes (the limit is 460800)"
      ls -l "$windows_out"
    fi
  else
    problem "the Windows build failed (logs: $work/windows-configure.log, $work/windows-build.log)"
  fi
else
  echo "-- no mingw-w64 i686 toolchain (g++-mingw-w64-i686, mingw-w64-tools): the Windows setup.exe is not built"
fi

if [ -n "$windows_out" ] && command -v wine >/dev/null && [ "${DEMO_WINE:-1}" != 0 ]; then
  section "setup.exe /s under Wine, in a 32-bit prefix of its own whose Z: is $windows_demo/z"
  win() { (cd "$windows_demo/z" && WINEPREFIX=$windows_demo/prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$@"); }
  set +e
  # The pristine prefix the Windows tests copy: made once (the first time takes a while).
  bash tests/tools/MakeWineTemplate.sh "$windows/wine-template" &&
    bash tests/tools/CopyWinePrefix.sh "$windows/wine-template" "$windows_demo" || problem "no Wine prefix for setup.exe"
  if [ -z "${DISPLAY:-}" ]; then
    # No X display: Wine's null display driver, on which the silent run needs no window.
    win wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    win wineserver --wait
  fi
  win timeout 300 wine 'Z:\dist\setup.exe' /s </dev/null
  status=$?
  windows_app=$windows_demo/prefix/drive_c/Program\ Files/Hello
  if [ "$status" -eq 0 ] && [ -d "$windows_app" ]; then
    echo "setup.exe finished with status 0; C:\Program Files\Hello holds:"
    (cd "$windows_app" && find . -type f -printf '%10s  %p\n' | sort -k2)
    win wine reg query "$app_key" 2>/dev/null | tr -d '\r'
    uninstall_string=$(win wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$app_id" \
      /v UninstallString 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p')
    echo "-- the registered UninstallString, silently: $uninstall_string /s"
    eval "uninstall=($uninstall_string)"
    win timeout 300 wine "${uninstall[@]}" /s </dev/null || problem "the Windows uninstall failed"
    win wineserver --wait
    if [ -e "$windows_app" ] || win wine reg query "$app_key" >/dev/null 2>&1; then
      problem "the Windows uninstall left the application behind"
    else
      echo "the application is gone from the Windows prefix again"
    fi
  else
    problem "setup.exe /s under Wine failed (status $status)"
  fi
  win wineserver --kill 2>/dev/null
  set -e
elif [ -n "$windows_out" ]; then
  echo "-- wine is not here (or DEMO_WINE=0): setup.exe is not installed"
fi

section "summary"
echo "machine folder: $WINEPREFIX; packages: $packed/out${windows_out:+; Windows packages: $windows_out}"
if [ ${#problems[@]} -eq 0 ]; then
  echo "every part of the demo worked"
  exit 0
fi
echo "parts that did not work or are not in this build:"
printf '  - %s\n' "${problems[@]}"
exit 1

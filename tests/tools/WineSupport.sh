# Sourced by the Windows tests after CommandTestSupport.sh: a Wine prefix of the test's own, copied
# from the pristine template (TESSALY_WINE_TEMPLATE), whose drive Z: is a folder of the test.
#
#   wine_prefix FOLDER    makes FOLDER/prefix with Z: = FOLDER/z, and makes it WINEPREFIX
#   windows_path PATH     the Windows path of a file below FOLDER/z
#   host_path PATH        the host path of a Windows path on C: or Z:
[ -f "${TESSALY_WINE_TEMPLATE:-}/.tessaly-template" ] || { echo "no Wine prefix template" >&2; exit 1; }
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine_folder=""

stop_wine() {
  if [ -n "$wine_folder" ]; then wineserver --kill 2>/dev/null || true; fi
}
trap 'stop_wine; rm -rf "$work"' EXIT

wine_prefix() {
  stop_wine
  wine_folder=$1
  bash "$(dirname "${BASH_SOURCE[0]}")/CopyWinePrefix.sh" "$TESSALY_WINE_TEMPLATE" "$1" || exit 1
  export WINEPREFIX=$1/prefix
}

# Wine's null display driver: the programs' windows exist (the engine's hidden main window, its
# dialogs) without an X server. Message boxes are then answered through TESSALY_MSGBOX_ANSWERS.
wine_without_display() {
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || fail "the null display driver"
}

windows_path() {
  local relative=${1#"$wine_folder/z/"}
  echo "Z:\\${relative//\//\\}"
}

host_path() {
  local path=${1//\\//}
  case "$path" in
    [Cc]:/*) echo "$WINEPREFIX/drive_c/${path:3}" ;;
    [Zz]:/*) echo "$wine_folder/z/${path:3}" ;;
    *) echo "$path" ;;
  esac
}

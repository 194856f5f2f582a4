#!/bin/sh
# Hello's host program: greets the user from the folder it was installed in.
here=$(cd "$(dirname "$0")" && pwd)
case "${1:-}" in
  --installed) echo "Hello: installed in $here" ;;
  *)
    cat "$here/hello.txt"
    [ -n "${HELLO_HOME:-}" ] && echo "HELLO_HOME is $HELLO_HOME"
    ;;
esac
exit 0

#!/bin/sh
# Compiler launcher of the compile-alone checks (cmake/alone_check.cmake): the compile runs with
# -fsyntax-only (the whole parse and every check of the language, no code; the dependency file is
# still written) and the object it names after -o is left empty, so that the build tool sees the
# unit done and compiles it again only when the unit or a file it includes changes. A check's own
# precompiled header is built in full: the units read it.
out=
prev=
for arg in "$@"; do
  [ "$prev" = -o ] && out=$arg
  prev=$arg
done
case "$out" in
  *.gch | *.pch) exec "$@" ;;
esac
"$@" -fsyntax-only || exit
[ -z "$out" ] || : > "$out"

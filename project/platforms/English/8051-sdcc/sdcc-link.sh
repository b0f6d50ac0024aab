# Links the objects of sdas8051 and sdcc into an Intel HEX file or, when the target is an
# ".esi" file, into an ESI file with the C source lines and symbols (through absconv).
# sdld links alone; with a C module among the objects sdcc drives it, for its run-time library.
# Arguments: the converter absconv, the output file, then the object files.
absconv=$1
out=$2
shift 2
base=${out%.*}
case "$out" in
  *.esi|*.ESI) esi=1 ;;
  *) esi= ;;
esac
withc=
for o in "$@"; do
  [ -f "${o%.*}.c" ] && withc=1
done
rm -f -- "$base.ihx" "$base.omf"
if [ -n "$withc" ]; then
  sdcc -mmcs51 ${esi:+--debug} -o "$base.ihx" "$@" </dev/null || exit $?
else
  sdld -i ${esi:+-y} "$base" "$@" </dev/null || exit $?
fi
if [ -z "$esi" ]; then
  if [ "$base.ihx" != "$out" ]; then
    mv -f -- "$base.ihx" "$out" || exit $?
  fi
  exit 0
fi

# sdcc's absolute file names its modules but not their source files. A dependency record put
# in front names each C source as a compiler's command line would ('C51 "file"'), so the
# module scopes and their lines are found in the source files.
byte() {
  printf "\\$(printf %03o "$1")"
}
deps="$base.deps.tmp"
: > "$deps" || exit 1
for o in "$@"; do
  src=${o%.*}.c
  [ -f "$src" ] || continue
  text="C51 \"$src\""
  n=$(printf %s "$text" | wc -c)
  { byte 255; byte 0; byte $((n % 256)); byte $((n / 256)); printf %s "$text"; } >> "$deps"
done
n=$(($(wc -c < "$deps") + 1))
# The checksum byte is written 0: the converter does not check it.
{ byte 112; byte $((n % 256)); byte $((n / 256)); cat "$deps"; byte 0; cat "$base.omf"; } > "$base.abs.tmp" || exit 1
rm -f -- "$deps" "$out"
"$absconv" "$base.abs.tmp" "$out" --keil-8051
status=$?
rm -f -- "$base.abs.tmp"
exit $status

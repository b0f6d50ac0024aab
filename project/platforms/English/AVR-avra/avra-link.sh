# The program of an avra project: its assembled HEX file, or, when the target is an ".esi"
# file, the ESI file objconv makes of the object file avra wrote beside it (with the source
# lines of every file the program was assembled from).
# Arguments: the converter objconv, the output file, then the assembled HEX files.
objconv=$1
out=$2
hex=$3
case "$out" in
  *.esi|*.ESI)
    rm -f -- "$out"
    exec "$objconv" "${hex%.*}.obj" "$out"
    ;;
esac
if [ "$hex" != "$out" ]; then
  cp -f -- "$hex" "$out" || exit $?
fi

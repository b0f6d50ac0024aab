# Links with sdld into an Intel HEX file of the given name (sdld itself always writes ".ihx").
# Arguments: the output file, then the object files.
out=$1
shift
base=${out%.*}
rm -f -- "$base.ihx"
sdld -i "$base" "$@" </dev/null || exit $?
if [ "$base.ihx" != "$out" ]; then
  mv -f -- "$base.ihx" "$out" || exit $?
fi

# Writes a platform file from its template as Toolsetup does with no binaries folder chosen:
# "%bin_path%" becomes empty (the translator is then found in PATH) and "%bin_path_up%" "..".
#   cmake -DIN=template-file -DOUT=platform-file -P platform_from_template.cmake
file(READ ${IN} text)
string(REPLACE "\r" "" text "${text}")
string(REPLACE "%bin_path%" "" text "${text}")
string(REPLACE "%bin_path_up%" ".." text "${text}")
if(NOT text STREQUAL "" AND NOT text MATCHES "\n$")
  string(APPEND text "\n")
endif()
file(WRITE ${OUT}.tmp "${text}")
file(RENAME ${OUT}.tmp ${OUT})

// absconv: converts an absolute OMF-51 object file into an ESI file.
//   absconv file.ABS file.ESI [--keil-8051 | --iar-avr] [dump]
#include <cstring>
#include <iostream>

#include "convert/omfconverter.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cout << " absconv.exe file.ABS file.ESI [translator]\n    translators:\n     --keil-8051 (default)\n"
                 "    --iar-avr\n\n";
    return -1;
  }
  return conv::RunConversion([&] {
    conv::CEsiLibrary library;
    conv::COmfConverter converter(library.NewFile(), std::cout);
    converter.Dump = argc >= 5;
    converter.Translator = argc >= 4 && std::strcmp(argv[3], "--iar-avr") == 0 ? 1 : 0;
    converter.Convert(argv[1], argv[2]);
  });
}

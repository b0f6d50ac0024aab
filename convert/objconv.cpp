// objconv: converts an AVR Studio object file into an ESI file.
//   objconv file.obj file.ESI [--keil-8051 | --iar-avr]
#include <cstring>
#include <iostream>

#include "convert/avrobjconverter.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cout << " objconv.exe file.coff file.ESI [translator]\n AVR Studio OBJ to ESI converter\n\n";
    return -1;
  }
  return conv::RunConversion([&] {
    conv::CEsiLibrary library;
    conv::CAvrObjConverter converter(library.NewFile(), std::cout);
    converter.Translator = argc >= 4 && std::strcmp(argv[3], "--iar-avr") == 0 ? 1 : 0;
    converter.Convert(argv[1], argv[2]);
  });
}

// Registration of the streamable control classes by name.
#pragma once

void RegisterControlClasses();

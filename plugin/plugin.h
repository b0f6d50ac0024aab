// The whole plug-in boundary: types, interfaces, records, implementation templates,
// factory exports and contact words.
#pragma once

#include "plugin/contact.h"
#include "plugin/exports.h"
#include "plugin/interfaces.h"
#include "plugin/records.h"
#include "plugin/types.h"
#include "plugin/unknown.h"

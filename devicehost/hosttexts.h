// Two text tables of the application-wide object that the device host reads by line: the
// progress texts and the descriptions of the processor's own parameters. Each is one row per
// line of English and Russian text (hosttexts.cpp); the English column is built in and the
// language files' lists are written from the tables.
#pragma once

#include <string>
#include <vector>

// Lines of ProgressMessages.
enum EProgressMessage : int {
  pgLoadingDevices = 1,  // while the devices manager creates the devices
  pgBuilding = 2,
  pgTesting = 3,
  pgCount
};

// Lines of DeviceParamsDescribe: the parameters every processor has.
enum EDeviceParamDescribe : int { dpFrequency = 0, dpUpdateAfterExecute = 1, dpCount };

// One language's column of each table, as the language file lists it.
std::vector<std::string> ProgressMessagesIn(bool russian);
std::vector<std::string> DeviceParamsDescribeIn(bool russian);

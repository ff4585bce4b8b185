#pragma once

#include "IProfile.h"

namespace VELTRANO {

/** The composition root's name of the own profile's manager. */
using IProfileManager = IProfile;

}  // namespace VELTRANO

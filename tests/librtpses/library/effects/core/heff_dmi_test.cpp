#include "heff_dmi.h"
#include <gtest/gtest.h>

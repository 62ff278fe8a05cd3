// Precompiled for the test programs: GoogleTest and GoogleMock come on top of the common set.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cmake/pch/Common.h"

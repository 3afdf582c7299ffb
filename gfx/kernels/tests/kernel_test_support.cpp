#include "kernel_test_support.h"

#include <gtest/gtest.h>

#include "gfx/core/engine.h"

namespace {

/* The kernels read the engine's multiply table: start the engine once. */
class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(1, EngineInit()); }
    void TearDown() override { EngineTerm(); }
};

const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

} // namespace

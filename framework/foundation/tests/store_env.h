// Shared set-up of the storage tests: the application pools exist for the whole run.
#pragma once

#include "foundation/CMemPool.h"

#include <gtest/gtest.h>

class PoolsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(CMemPool::Initialize(3276800, 3276800), 1); }
    void TearDown() override { CMemPool::Terminate(); }
};

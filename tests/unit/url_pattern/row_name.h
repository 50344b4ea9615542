#pragma once

// Names parameterized tests after the `name` member of their row.

#include <gtest/gtest.h>

#include <string>

namespace tk::url::pattern::test {

struct RowName {
    template<typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const
    {
        return row.param.name;
    }
};

} // namespace tk::url::pattern::test

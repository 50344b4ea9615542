#pragma once

// Names each row of a table test after the row's own `name`, so a failure names its case.

#include <gtest/gtest.h>

#include <string>

namespace test_support {

struct RowName {
    template<typename Row>
    std::string operator()(const testing::TestParamInfo<Row>& row) const
    {
        return row.param.name;
    }
};

} // namespace test_support

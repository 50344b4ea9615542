#pragma once

// Names each row of a table test after the row's own `name`.

#include <gtest/gtest.h>

#include <string>

namespace acl_test {

struct RowName {
    template<typename Row>
    std::string operator()(const testing::TestParamInfo<Row>& row) const
    {
        return row.param.name;
    }
};

} // namespace acl_test

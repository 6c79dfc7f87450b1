#pragma once
// Everything the JSON core offers.

#include "qn_core/diff.hpp"
#include "qn_core/direct_write.hpp"
#include "qn_core/format.hpp"
#include "qn_core/order.hpp"
#include "qn_core/parse.hpp"

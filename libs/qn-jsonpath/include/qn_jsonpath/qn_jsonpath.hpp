#pragma once
// Everything the JSONPath engine offers: `parse` a query text, then `evaluate` it against a
// value to get (normalized path, value) pairs.

#include "qn_jsonpath/error.hpp"
#include "qn_jsonpath/evaluate.hpp"
#include "qn_jsonpath/iregexp.hpp"
#include "qn_jsonpath/query.hpp"

#pragma once
// The localisation library: the language packs, locale parsing and catalog lookup.

#include "qn_i18n/catalog.hpp"
#include "qn_i18n/keys.hpp"
#include "qn_i18n/lowercase.hpp"

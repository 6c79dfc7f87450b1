#pragma once
// Everything the platform services offer.

#include "qn_platform/clipboard.hpp"
#include "qn_platform/config.hpp"
#include "qn_platform/dialogs.hpp"
#include "qn_platform/error.hpp"
#include "qn_platform/files.hpp"
#include "qn_platform/folders.hpp"
#include "qn_platform/history.hpp"
#include "qn_platform/single_instance.hpp"
#include "qn_platform/ui_language.hpp"

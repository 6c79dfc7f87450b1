#pragma once

namespace qn_app {

// A visitor made of lambdas, one per alternative.
template <class... F> struct Overloaded : F... {
  using F::operator()...;
};

} // namespace qn_app

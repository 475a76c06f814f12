// What the processor running the program can do: the vector builds of the
// kernels, the spreading and the running medians are chosen by these.
#pragma once

namespace zef {

inline bool zef_processor_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}

// AVX-512 with the subsets the vector builds use (F, DQ, BW, VL), and AVX2.
inline bool zef_processor_has_avx512() {
  static const bool has = zef_processor_has_avx2() && __builtin_cpu_supports("avx512f") != 0 &&
                          __builtin_cpu_supports("avx512dq") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
                          __builtin_cpu_supports("avx512vl") != 0;
  return has;
}

}  // namespace zef

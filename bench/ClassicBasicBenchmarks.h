#pragma once

// The eight classic BASIC benchmarks as ZX81 keys (--type notation), with a 1981 review's
// stopwatch times of a real ZX81 in seconds. BM1-BM7 count to 1,000; BM8, whose
// functions are slow on the ZX81, to 100, which is what the review's times fit (1,000
// would take ten times as long). Each program starts at line 10 and ends by running off
// its last line or at STOP.

#include <array>

namespace zx81 {

struct ClassicBasicBenchmark {
  const char* name;
  const char* keys;   // the program's lines, without RUN
  double realSlow;    // 0: the review's figure is unreadable
  double realFast;
};

// Key notes: {shift+v} /, {shift+b} *, {shift+h} **, {shift+n} <, {shift+3} THEN,
// {shift+4} TO, {shift+a} STOP, {shift+enter}z LN, {shift+enter}q SIN; in K mode d DIM,
// f FOR, g GOTO, h GOSUB, l LET, n NEXT, u IF, y RETURN.
#define ZX81_BM_LOOP_HEAD "10lk=0\\n20lk=k+1\\n30la=k{shift+v}2{shift+b}3+4-5\\n"
inline constexpr std::array<ClassicBasicBenchmark, 8> kClassicBasicBenchmarks = {{
    {"BM1", "10fk=1{shift+4}1000\\n20nk\\n", 17.5, 4.5},
    {"BM2", "10lk=0\\n20lk=k+1\\n30uk{shift+n}1000{shift+3}g20\\n", 27.2, 6.9},
    {"BM3", "10lk=0\\n20lk=k+1\\n30la=k{shift+v}k{shift+b}k+k-k\\n40uk{shift+n}1000{shift+3}g20\\n",
     65.3, 16.4},
    {"BM4", ZX81_BM_LOOP_HEAD "40uk{shift+n}1000{shift+3}g20\\n", 63.0, 15.8},
    {"BM5", ZX81_BM_LOOP_HEAD "40h100\\n50uk{shift+n}1000{shift+3}g20\\n60{shift+a}\\n100y\\n", 74.2, 18.6},
    {"BM6",
     ZX81_BM_LOOP_HEAD "40h100\\n50fl=1{shift+4}5\\n60nl\\n70uk{shift+n}1000{shift+3}g20\\n80{shift+a}\\n100y\\n",
     199.3, 49.7},
    {"BM7",
     "10lk=0\\n15dm(5)\\n20lk=k+1\\n30la=k{shift+v}2{shift+b}3+4-5\\n40h100\\n50fl=1{shift+4}5\\n"
     "55lm(l)=a\\n60nl\\n70uk{shift+n}1000{shift+3}g20\\n80{shift+a}\\n100y\\n",
     0, 68.5},
    {"BM8",
     "10lk=0\\n20lk=k+1\\n30la=k{shift+h}2\\n40lb={shift+enter}zk\\n50lc={shift+enter}qk\\n"
     "60uk{shift+n}100{shift+3}g20\\n",
     91.6, 22.9},
}};
#undef ZX81_BM_LOOP_HEAD

}  // namespace zx81

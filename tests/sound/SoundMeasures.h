#pragma once

// Measurements on a sound signal, for the tests: edges, frequency, power spectrum.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zx81::test {

// Indices at which the signal rises through its mean (from below to at or above).
inline std::vector<std::size_t> risingEdges(const std::vector<int32_t>& s, std::size_t from = 0,
                                            std::size_t to = SIZE_MAX) {
  to = std::min(to, s.size());
  std::vector<std::size_t> edges;
  if (to <= from + 1) return edges;
  double mean = 0;
  for (std::size_t i = from; i < to; ++i) mean += s[i];
  mean /= static_cast<double>(to - from);
  for (std::size_t i = from + 1; i < to; ++i) {
    if (s[i - 1] < mean && s[i] >= mean) edges.push_back(i);
  }
  return edges;
}

// The frequency of a periodic signal from its rising edges: whole periods between the
// first and the last edge, over the time they span; 0 with fewer than two edges.
inline double measuredFrequency(const std::vector<int32_t>& s, double sampleRate,
                                std::size_t from = 0, std::size_t to = SIZE_MAX) {
  const auto edges = risingEdges(s, from, to);
  if (edges.size() < 2) return 0;
  return static_cast<double>(edges.size() - 1) * sampleRate /
         static_cast<double>(edges.back() - edges.front());
}

inline void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * M_PI / static_cast<double>(len);
    const std::complex<double> w(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> wn(1);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const auto u = a[i + k];
        const auto v = a[i + k + len / 2] * wn;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        wn *= w;
      }
    }
  }
}

// Power spectral density by Welch's method (Hann windows of `segment` samples, half
// overlapped, mean removed); entry k is the frequency k × rate / segment.
inline std::vector<double> powerSpectrum(const std::vector<int32_t>& s, std::size_t segment) {
  std::vector<double> psd(segment / 2, 0.0);
  double mean = 0;
  for (int32_t v : s) mean += v;
  mean /= static_cast<double>(s.size());
  int count = 0;
  for (std::size_t start = 0; start + segment <= s.size(); start += segment / 2) {
    std::vector<std::complex<double>> a(segment);
    for (std::size_t i = 0; i < segment; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(segment));
      a[i] = (s[start + i] - mean) * w;
    }
    fft(a);
    for (std::size_t k = 0; k < segment / 2; ++k) psd[k] += std::norm(a[k]);
    ++count;
  }
  for (double& p : psd) p /= count;
  return psd;
}

// The mean density over [low, high) Hz.
inline double bandDensity(const std::vector<double>& psd, double rate, double low, double high) {
  const double binHz = rate / static_cast<double>(2 * psd.size());
  const auto first = static_cast<std::size_t>(std::ceil(low / binHz));
  const auto last = std::min(psd.size(), static_cast<std::size_t>(std::ceil(high / binHz)));
  double sum = 0;
  for (std::size_t k = first; k < last; ++k) sum += psd[k];
  return last > first ? sum / static_cast<double>(last - first) : 0;
}

inline double decibels(double ratio) { return 10 * std::log10(ratio); }

}  // namespace zx81::test

#pragma once
// Discrete Fourier transforms of complex vectors through FFTW. Plans are made
// once per length and direction and shared; executing a plan on new arrays is
// safe from any thread, making one is serialised here.

#include <complex>
#include <vector>

namespace Tollmark::Varnock::Sim::Signal
{

using Complex = std::complex<double>;
using Samples = std::vector<Complex>;

// Unnormalised forward transform (e^-j) in place.
void Fft(Samples& data);
// Inverse transform (e^+j) in place, scaled by 1/N.
void Ifft(Samples& data);

} // namespace Tollmark::Varnock::Sim::Signal

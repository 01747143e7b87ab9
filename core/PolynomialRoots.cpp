#include "PolynomialRoots.h"

#include <Eigen/Core>
#include <unsupported/Eigen/Polynomials>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrin {
namespace {

using LComplex = std::complex<long double>;

// p(x) and p'(x) by Horner's rule, in long double.
void Evaluate(std::span<const double> c, LComplex x, LComplex& p, LComplex& dp) {
    p = 0.0L;
    dp = 0.0L;
    for (const double v : c) {
        dp = dp * x + p;
        p = p * x + static_cast<long double>(v);
    }
}

// Newton steps from root i of roots, kept only while they help; see the header.
std::complex<double> Polish(std::span<const double> c,
                            const std::vector<std::complex<double>>& roots, std::size_t i,
                            bool real) {
    double gap = std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < roots.size(); ++j) {
        if (j != i) {
            gap = std::min(gap, std::abs(roots[j] - roots[i]));
        }
    }
    LComplex x(roots[i].real(), real ? 0.0L : roots[i].imag());
    LComplex p;
    LComplex dp;
    Evaluate(c, x, p, dp);
    for (int step = 0; step < 4; ++step) {
        if (p == LComplex(0.0L) || dp == LComplex(0.0L)) {
            break;
        }
        LComplex next = x - p / dp;
        if (real) {
            next = LComplex(next.real(), 0.0L);
        }
        const LComplex moved = next - LComplex(roots[i].real(), roots[i].imag());
        if (!(std::abs(moved) < 0.25L * static_cast<long double>(gap))) {
            break;
        }
        LComplex np;
        LComplex ndp;
        Evaluate(c, next, np, ndp);
        if (!(std::abs(np) < std::abs(p))) {
            break;
        }
        x = next;
        p = np;
        dp = ndp;
    }
    return {static_cast<double>(x.real()), real ? 0.0 : static_cast<double>(x.imag())};
}

} // namespace

std::vector<std::complex<double>> PolynomialRoots(std::span<const double> c) {
    std::vector<std::complex<double>> out;
    std::size_t n = c.size();
    while (n > 1 && c[n - 1] == 0.0) {
        out.emplace_back(0.0, 0.0); // a factor x: exactly zero
        --n;
    }
    const std::span<const double> poly = c.first(n);
    const std::size_t degree = n == 0 ? 0 : n - 1;
    if (degree == 0) {
        return out;
    }
    if (degree == 1) {
        out.emplace_back(-poly[1] / poly[0], 0.0);
        return out;
    }
    Eigen::VectorXd low(static_cast<Eigen::Index>(n)); // lowest power first, for Eigen
    for (std::size_t i = 0; i < n; ++i) {
        low[static_cast<Eigen::Index>(i)] = poly[n - 1 - i];
    }
    Eigen::PolynomialSolver<double, Eigen::Dynamic> solver;
    solver.compute(low);
    std::vector<std::complex<double>> found;
    for (Eigen::Index i = 0; i < solver.roots().size(); ++i) {
        found.push_back(solver.roots()[i]);
    }
    // One of each conjugate pair (imaginary part > 0) and the real ones carry the roots;
    // the eigenvalues of a real matrix come in exact pairs, and rebuilding each pair from
    // its upper half keeps it exact through the polishing.
    const auto upper = std::count_if(found.begin(), found.end(),
                                     [](const std::complex<double>& z) { return z.imag() > 0.0; });
    const auto lower = std::count_if(found.begin(), found.end(),
                                     [](const std::complex<double>& z) { return z.imag() < 0.0; });
    if (upper != lower) {
        out.insert(out.end(), found.begin(), found.end()); // not expected; kept as found
        return out;
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (found[i].imag() == 0.0) {
            out.push_back(Polish(poly, found, i, true));
        } else if (found[i].imag() > 0.0) {
            const std::complex<double> z = Polish(poly, found, i, false);
            out.push_back(z);
            out.push_back(std::conj(z));
        }
    }
    return out;
}

} // namespace kestrin

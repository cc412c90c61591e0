#pragma once

#include "analysis/chords/GaussianMixtureDiagonal.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace chord_model_fixtures
{
/** A precomputed mixture of `count` components of dimension `dimension` with seeded weights (summing
    to 1), means in 0..1 and variances in 0.01..0.2. */
inline std::unique_ptr<GaussianMixtureDiagonal> makeMixture (const std::string& name, int count, int dimension,
                                                             std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    auto mixture = std::make_unique<GaussianMixtureDiagonal> (name, count);
    double total = 0.0;
    for (int k = 0; k < count; ++k)
        total += mixture->weights.emplace_back (0.5 + unit (random));
    for (auto& w : mixture->weights)
        w /= total;

    for (int k = 0; k < count; ++k)
    {
        Gaussian_Distribution c (dimension);
        for (int i = 0; i < dimension; ++i)
        {
            c.mean[(size_t) i] = unit (random);
            c.variance[(size_t) i] = 0.01 + 0.19 * unit (random);
        }
        c.precompute();
        mixture->components.push_back (std::move (c));
    }

    mixture->computeComponentFactors();
    return mixture;
}

/** A model set of the given mixture names, each with `count` components of dimension 12. */
inline GmmModelSet makeModelSet (const std::vector<std::string>& names, int count, std::uint32_t seed)
{
    auto set = std::make_shared<std::vector<std::unique_ptr<GaussianMixtureDiagonal>>>();
    for (const auto& name : names)
        set->push_back (makeMixture (name, count, 12, seed++));
    return set;
}

/** Seeded vectors with values in 0..1. */
inline std::vector<double> randomVector (int size, std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::vector<double> v ((size_t) size);
    for (auto& x : v)
        x = unit (random);
    return v;
}
} // namespace chord_model_fixtures

// SYS_Rand and the 16.16 products against the same arithmetic written inline, where the compiler sees
// through it. The ratio is the price of the call.

#include "bench/ratio_reporter.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "system/fixed_math.h"
#include "system/random.h"

namespace {
// Each library call is paired with a loop doing the same work through code visible in this file.
// The multiplication benchmarks draw on one shared set of 1,024 operand pairs, made once from a
// fixed seed, so both sides see equal numbers. Results are folded into a value handed to the
// benchmark library, which keeps the compiler from removing the loops.
constexpr int kValues = 1024;

struct Operands {
    std::vector<Fixed> a, b;
    Operands()
    {
        SYS_SeedRandom(12345);
        for (int i = 0; i < kValues; ++i) {
            // With random values from 0 to 32767, a runs from -16 to just under 16 and b from -1
            // to just under 1, so the products stay well inside 16.16.
            a.push_back((SYS_Rand() << 6) - 0x100000);
            b.push_back((SYS_Rand() << 2) - 0x10000);
        }
    }
};

const Operands& operands()
{
    static const Operands values;
    return values;
}

inline Fixed inline_fix_mul(Fixed a, Fixed b)
{
    // The product needs 64 bits. Adding 0x8000 rounds to nearest with halves going up: 1 * 0x8000
    // gives 1, while -1 * 0x8000 gives 0.
    return static_cast<Fixed>(static_cast<uint32_t>((static_cast<int64_t>(a) * b + 0x8000) >> 16));
}

void BM_SysRand(benchmark::State& state)
{
    SYS_SeedRandom(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(SYS_Rand());
}

void BM_InlineLcg(benchmark::State& state)
{
    uint32_t seed = 1;
    for (auto _ : state) {
        // Unsigned arithmetic wraps as the generator needs. From seed 1 the first step is
        // 1103527590, whose upper half yields 16838.
        seed = seed * 1103515245u + 12345u;
        benchmark::DoNotOptimize(static_cast<int32_t>((seed >> 16) & 0x7fffu));
    }
}

void BM_SysFixMul(benchmark::State& state)
{
    const Operands& v = operands();
    for (auto _ : state) {
        Fixed sum = 0;
        for (int i = 0; i < kValues; ++i)
            sum ^= SYS_FixMul(v.a[i], v.b[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_InlineFixMul(benchmark::State& state)
{
    const Operands& v = operands();
    for (auto _ : state) {
        Fixed sum = 0;
        for (int i = 0; i < kValues; ++i)
            sum ^= inline_fix_mul(v.a[i], v.b[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_SysFixVecMulMat(benchmark::State& state)
{
    const Operands& v = operands();
    Fixed m[9];
    // The tables must exist before the matrix is made from angles.
    SYS_BuildTrigTables();
    SYS_FixMatrixFromAngles(m, 0x1234, 0x0567, 0x89AB);
    for (auto _ : state) {
        Fixed sum = 0;
        // Three neighbouring operands serve as one vector. The last start is 1020, so 341 vectors
        // are used and operand 1023 is left over.
        for (int i = 0; i + 2 < kValues; i += 3) {
            Fixed out[3];
            SYS_FixVecMulMat(&v.a[i], m, out);
            sum ^= out[0] ^ out[1] ^ out[2];
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_InlineVecMulMat(benchmark::State& state)
{
    const Operands& v = operands();
    Fixed m[9];
    SYS_BuildTrigTables();
    SYS_FixMatrixFromAngles(m, 0x1234, 0x0567, 0x89AB);
    for (auto _ : state) {
        Fixed sum = 0;
        for (int i = 0; i + 2 < kValues; i += 3) {
            const Fixed* p = &v.a[i];
            Fixed out[3];
            for (int col = 0; col < 3; ++col)
                out[col] = static_cast<Fixed>(static_cast<uint32_t>(inline_fix_mul(p[0], m[col]))
                    + static_cast<uint32_t>(inline_fix_mul(p[1], m[3 + col]))
                    + static_cast<uint32_t>(inline_fix_mul(p[2], m[6 + col])));
            sum ^= out[0] ^ out[1] ^ out[2];
        }
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_SysRand);
BENCHMARK(BM_InlineLcg);
BENCHMARK(BM_SysFixMul);
BENCHMARK(BM_InlineFixMul);
BENCHMARK(BM_SysFixVecMulMat);
BENCHMARK(BM_InlineVecMulMat);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // All three ratios are reported without a limit.
    reporter.reportRatio("BM_SysRand", "BM_InlineLcg");
    reporter.reportRatio("BM_SysFixMul", "BM_InlineFixMul");
    reporter.reportRatio("BM_SysFixVecMulMat", "BM_InlineVecMulMat");
    benchmark::Shutdown();
    return 0;
}

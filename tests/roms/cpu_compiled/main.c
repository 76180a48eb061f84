// Compiled THUMB code of the usual kinds (calls, recursion, loops, division
// through the compiler's helpers, 64-bit arithmetic, block copies, jump
// tables); the host test computes the same values natively.
#include "cart.h"

#define N 64

static u32 data[N];
static u32 sorted[N];

struct Block {
    u32 w[9];
};

static u32 fib(u32 n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

static void sort(u32* a, int n) {
    for (int i = 1; i < n; ++i) {
        u32 v = a[i];
        int j = i - 1;
        // Testing j first keeps a[-1] from being read when v is smaller than everything before it.
        while (j >= 0 && a[j] > v) {
            a[j + 1] = a[j];
            --j;
        }
        a[j + 1] = v;
    }
}

// The remainder is at most 6, so default handles exactly that one; v = 13 returns 13 - 77, wrapped
// to 32 bits.
__attribute__((noinline)) static u32 classify(u32 v) {
    switch (v % 7) {
    case 0: return v * 3;
    case 1: return v ^ 0x55;
    case 2: return v >> 3;
    case 3: return v + 1000;
    case 4: return ~v;
    case 5: return v << 5;
    default: return v - 77;
    }
}

int main(void) {
    u32 x = 12345;
    for (int i = 0; i < N; ++i) {
        x = x * 1103515245u + 12345u;
        // The shift leaves values below 0x1000000, so casting them to s32 cannot make them
        // negative.
        data[i] = x >> 8;
        sorted[i] = data[i];
    }
    sort(sorted, N);
    u32 check = 0;
    for (int i = 0; i < N; ++i) check = check * 31 + sorted[i];
    RESULT[1] = check;
    RESULT[2] = fib(15);
    s32 q = 0;
    // The divisor runs from -93 to 173 without reaching zero: i = 14 gives -2, i = 15 gives 5.
    // Data below 0x400000 wraps in the subtraction, and the cast turns it into a negative
    // dividend.
    for (int i = 1; i < 40; ++i) q += (s32)(data[i] - 0x400000) / (s32)(i * 7 - 100) + (s32)(data[i] % (u32)(i + 3));
    RESULT[3] = (u32)q;
    unsigned long long p = 1;
    for (int i = 0; i < 20; ++i) p = p * (data[i] | 1) + (p >> 29);
    RESULT[4] = (u32)p;
    RESULT[5] = (u32)(p >> 32);
    struct Block a, b;
    for (int i = 0; i < 9; ++i) a.w[i] = data[i + 3];
    b = a;
    u32 t = 0;
    // Weights 1 to 9 make the sum sensitive to words copied into the wrong place.
    for (int i = 0; i < 9; ++i) t += b.w[i] * (u32)(i + 1);
    RESULT[6] = t;
    u32 c = 0;
    for (u32 i = 0; i < 50; ++i) c += classify(data[i]);
    RESULT[7] = c;
    RESULT[0] = CART_DONE;
    return 0;
}

// Which vector paths of the JPEG codec run: 0 plain, 1 SSE2, 2 AVX2 (with SSSE3). Chosen once
// from the processor; tests lower it to hold every path to the plain one.
#pragma once

namespace pelmora::jpeg {

int VectorLevel();
void SetVectorLevel(int level);
int MaxVectorLevel();

}  // namespace pelmora::jpeg

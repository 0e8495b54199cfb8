/*
 * Builds a repeatable, cyclic series of test positions with depths: three fixed rows, then each
 * row steps slightly south and west, with the depth following a slow sine. Latitude and longitude
 * read the current row, and only the depth read moves on to the next.
 */
#include "position/u_testdata.h"

#include <cmath>

namespace {

double m_SData[TESTDATA_ROWS][3];
S32 m_nCount;
S32 m_nNextToRead;

const double kFirstRows[3][3] = {
    {57.825268, 11.623562, 19.06},
    {57.825267, 11.623548, 19.09},
    {57.825265, 11.623531, 19.18},
};

} // namespace

void vInitTestData(void)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m_SData[i][j] = kFirstRows[i][j];
    // The rest continues the slow westward drift over a gently varying bottom.
    for (int i = 3; i < TESTDATA_ROWS; i++) {
        m_SData[i][0] = m_SData[i - 1][0] - 0.000002;
        m_SData[i][1] = m_SData[i - 1][1] - 0.000016;
        m_SData[i][2] = std::round((19.2 + 3.0 * std::sin(i / 97.0)) * 100.0) / 100.0;
    }
    m_nNextToRead = 0;
    // The last row index, so GetDpt wraps to row 0 after reading row 1215.
    m_nCount = TESTDATA_ROWS - 1;
}

double GetLat(void)
{
    return m_SData[m_nNextToRead][0];
}

double GetLong(void)
{
    return m_SData[m_nNextToRead][1];
}

double GetDpt(void)
{
    const double d = m_SData[m_nNextToRead][2];
    m_nNextToRead = m_nNextToRead >= m_nCount ? 0 : m_nNextToRead + 1;
    return d;
}

int GetTestDataCount(void)
{
    return m_nCount;
}

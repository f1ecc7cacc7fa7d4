#pragma once

#include <QByteArray>
#include <QString>

// A bill's bytes as text: UTF-8 (a leading byte order mark dropped) when the bytes are valid
// UTF-8, else GB18030, the superset of the GBK that older bills are written in.
QString DecodeBillText(const QByteArray& bytes);

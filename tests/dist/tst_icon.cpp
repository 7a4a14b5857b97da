// The installed icon pictures: each size is the drawing at that size, with a transparent surround.
#include <QImage>
#include <QTest>
#include <algorithm>

class TestIcon : public QObject {
    Q_OBJECT

private slots:
    void largestIsNotBlank();
    void everySizeIsTheIcon_data();
    void everySizeIsTheIcon();

private:
    static QList<int> sizes();
    static QImage load(int size);
};

QList<int> TestIcon::sizes()
{
    QList<int> sizes;
    for (const QByteArray &size : QByteArray(SICHERUNG_ICON_SIZES).split(',')) {
        sizes << size.toInt();
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

QImage TestIcon::load(int size)
{
    const QString path =
        QStringLiteral(SICHERUNG_DIST_PREFIX "/share/icons/hicolor/%1x%1/apps/sicherung.png").arg(size);
    return QImage(path).convertToFormat(QImage::Format_RGBA8888);
}

void TestIcon::largestIsNotBlank()
{
    const QImage largest = load(sizes().last());
    QCOMPARE(largest.size(), QSize(sizes().last(), sizes().last()));
    // Not blank: the folder and the badge cover more than half of the square, the corners stay transparent.
    const qint64 area = qint64(largest.width()) * largest.height();
    qint64 opaque = 0;
    for (int y = 0; y < largest.height(); ++y) {
        for (int x = 0; x < largest.width(); ++x) {
            opaque += qAlpha(largest.pixel(x, y)) > 200;
        }
    }
    QVERIFY2(opaque > area * 4 / 10 && opaque < area * 9 / 10, QByteArray::number(opaque));
    QCOMPARE(qAlpha(largest.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(largest.pixel(largest.width() - 1, 0)), 0);
}

void TestIcon::everySizeIsTheIcon_data()
{
    QTest::addColumn<int>("size");
    for (int size : sizes()) {
        QTest::newRow(QByteArray::number(size).constData()) << size;
    }
}

void TestIcon::everySizeIsTheIcon()
{
    QFETCH(int, size);
    const QImage image = load(size);
    QCOMPARE(image.size(), QSize(size, size));
    const QImage largest = load(sizes().last());
    // The same picture as the largest one made small. Drawn at each size it differs by 3 of 255 at most (at
    // 16 pixels); a shifted or mirrored picture differs by about 40.
    const QImage expected = largest.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    qint64 difference = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb a = image.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) +
                          qAbs(qAlpha(a) - qAlpha(b));
        }
    }
    const double meanPerChannel = double(difference) / (size * size * 4);
    QVERIFY2(meanPerChannel < 8, QByteArray::number(meanPerChannel));
}

QTEST_GUILESS_MAIN(TestIcon)
#include "tst_icon.moc"

/*
 * Turns OFD's text forms of paths, matrices and boxes into Qt's types. AbbreviatedPath::parse()
 * splits the data into tokens, reads a command and then its numbers, and adds to one path; arcs go
 * through arcTo(), which converts them to cubic curves. parseCtm() and parseBox() share numbers(),
 * which accepts a list only as a whole.
 */
#include "ofd/AbbreviatedPath.h"

#include <QList>
#include <QRegularExpression>

#include <cmath>
#include <numbers>

namespace tessavo::ofd {

namespace {

// Empty means failure: one unreadable or non-finite part, or a wrong count, rejects the whole
// text. Only spaces separate here, so "1,2" is not a number.
QList<double> numbers(const QString& text, qsizetype expected) {
    QList<double> out;
    for (const QStringView part : QStringView(text).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double v = part.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return {};
        out.append(v);
    }
    return out.size() == expected ? out : QList<double>();
}

// An SVG endpoint arc as cubic curves, each at most a quarter turn.
void arcTo(QPainterPath& path, double rx, double ry, double angleDeg, bool large, bool sweep, QPointF end) {
    const QPointF start = path.currentPosition();
    rx = std::abs(rx);
    ry = std::abs(ry);
    // No ellipse can be fitted to a zero radius or to equal end points, and the divisions below
    // need radii above zero.
    if (rx == 0 || ry == 0 || start == end) {
        path.lineTo(end);
        return;
    }
    const double phi = angleDeg * std::numbers::pi / 180;
    const double c = std::cos(phi), s = std::sin(phi);
    const double dx = (start.x() - end.x()) / 2, dy = (start.y() - end.y()) / 2;
    const double x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
    // Above 1, the radii are too small to span both points and are scaled up until they just do.
    // From (0,0) to (10,0) with radii of 2, lambda is 25 / 4 = 6.25, so both grow by 2.5 to 5.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // Rounding can push the quotient just below zero when the radii barely reach, hence the floor
    // before the root.
    double factor = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
    // Two ellipses pass through both points; the flags choose the centre by this sign.
    if (large == sweep)
        factor = -factor;
    const double cx1 = factor * rx * y1 / ry, cy1 = -factor * ry * x1 / rx;
    const double cx = c * cx1 - s * cy1 + (start.x() + end.x()) / 2;
    const double cy = s * cx1 + c * cy1 + (start.y() + end.y()) / 2;
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    // atan2 gives the shorter way round. A full turn is added or taken off where that runs against
    // the sweep flag.
    if (!sweep && delta > 0)
        delta -= 2 * std::numbers::pi;
    else if (sweep && delta < 0)
        delta += 2 * std::numbers::pi;
    // The small subtraction keeps rounding from adding a segment: a half turn stays at 2 even if
    // its quotient comes out a hair above.
    const int segments = std::max(1, int(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
    const double step = delta / segments;
    // Length of the control arms relative to the derivative at each end; about 0.5523 for a
    // quarter turn.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    auto point = [&](double t) {
        return QPointF(cx + rx * std::cos(t) * c - ry * std::sin(t) * s,
                       cy + rx * std::cos(t) * s + ry * std::sin(t) * c);
    };
    auto derivative = [&](double t) {
        return QPointF(-rx * std::sin(t) * c - ry * std::cos(t) * s,
                       -rx * std::sin(t) * s + ry * std::cos(t) * c);
    };
    double t = theta;
    for (int i = 0; i < segments; ++i) {
        const double t2 = t + step;
        const QPointF p1 = point(t), p2 = point(t2);
        // The last curve ends on the given point itself, so rounding leaves no gap before the next
        // command.
        path.cubicTo(p1 + k * derivative(t), p2 - k * derivative(t2), i == segments - 1 ? end : p2);
        t = t2;
    }
}

} // namespace

QPainterPath AbbreviatedPath::parse(const QString& data) {
    QPainterPath path;
    // A command must stand apart from its numbers: "M 10 20" is read, but "M10 20" ends the path
    // at once.
    const QList<QStringView> tokens =
        QStringView(data).split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    qsizetype i = 0;
    auto take = [&](int n, double* out) {
        if (i + n > tokens.size())
            return false;
        for (int k = 0; k < n; ++k) {
            bool ok = false;
            out[k] = tokens[i + k].toDouble(&ok);
            if (!ok || !std::isfinite(out[k]))
                return false;
        }
        i += n;
        return true;
    };
    // Sized for A, the command with the most numbers.
    double v[7];
    while (i < tokens.size()) {
        const QStringView command = tokens[i++];
        if (command == u"S" || command == u"M") {
            if (!take(2, v))
                break;
            path.moveTo(v[0], v[1]);
        } else if (command == u"L") {
            if (!take(2, v))
                break;
            path.lineTo(v[0], v[1]);
        } else if (command == u"Q") {
            if (!take(4, v))
                break;
            path.quadTo(v[0], v[1], v[2], v[3]);
        } else if (command == u"B") {
            if (!take(6, v))
                break;
            path.cubicTo(v[0], v[1], v[2], v[3], v[4], v[5]);
        } else if (command == u"A") {
            if (!take(7, v))
                break;
            arcTo(path, v[0], v[1], v[2], v[3] != 0, v[4] != 0, QPointF(v[5], v[6]));
        } else if (command == u"C") {
            path.closeSubpath();
        } else {
            break;
        }
    }
    return path;
}

// The numbers keep their order: "1 0 0 1 10 20" moves by 10 and 20.
QTransform parseCtm(const QString& text) {
    const QList<double> n = numbers(text, 6);
    return n.isEmpty() ? QTransform() : QTransform(n[0], n[1], n[2], n[3], n[4], n[5]);
}

QRectF parseBox(const QString& text) {
    const QList<double> n = numbers(text, 4);
    return n.isEmpty() ? QRectF() : QRectF(n[0], n[1], n[2], n[3]);
}

} // namespace tessavo::ofd

/*
 * Turns a tapped map coordinate into the index of the closest route point by scanning every
 * point's distance.
 */
#include "MapRoute.h"

namespace korvex {

int nearestRoutePoint(const MapRoute& route, const QGeoCoordinate& at, double toleranceMetres) {
    if (!at.isValid())
        return -1;
    int best = -1;
    double bestMetres = toleranceMetres;
    for (size_t i = 0; i < route.points.size(); ++i) {
        const MapRoutePoint& p = route.points[i];
        const double metres = at.distanceTo(QGeoCoordinate(p.latitude, p.longitude));
        // Ties keep the later point, because "<=" lets an equal distance replace the current best.
        if (metres <= bestMetres) {
            bestMetres = metres;
            best = int(i);
        }
    }
    return best;
}

} // namespace korvex

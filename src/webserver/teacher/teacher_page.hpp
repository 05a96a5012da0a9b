#pragma once
// The teacher's page of a class, under the class prefix P at P + "lehrer":
// sign-in with the class password, the overview, each pupil's runs, the
// downloads (CSV, overview PDF, worksheets) and the deletion of a pupil's
// file, all through the class code that kalviren-klasse uses.
#include <string>

#include "webserver/http.hpp"
#include "webserver/teacher/sessions.hpp"

namespace kal::web {

struct TeacherClass {
    std::string name;       // as in the address ("7b"); "" for the one class at "/"
    std::string prefix;     // "/7b/" or "/"
    std::string directory;  // the class directory
};

// The answer to a request whose path starts with klass.prefix + "lehrer".
Response handleTeacher(const Request& request, const TeacherClass& klass,
                       TeacherSessions& sessions);

}  // namespace kal::web

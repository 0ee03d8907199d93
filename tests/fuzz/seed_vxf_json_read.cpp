/* Writes starting inputs for fuzz_vxf_json_read into the folder given. */
#include <stdio.h>
#include <string>

// Writes three JSON seeds, seed0.json to seed2.json, into the folder given: an empty object, a
// global transform with a transform list whose entries leave out or vary fields, and a targets
// list whose noise_filter holds a nested array. It returns 1 without an argument or when a file
// cannot be opened.
int main(int argc, char **argv)
{
    if (argc < 2) return 1;
    const char *docs[] = {
        "{}",
        "{\"transform_global\": {\"rd_map\": [0, 0, 2, 4], \"noise_filter\": [0, 1, 5000, -3],"
        " \"vt_filter\": [0, 0, 8000, 2], \"formant_scale\": 1.1},"
        " \"transform_list\": [{\"source_f0\": 100, \"targets\": [{\"target_f0\": 100, \"transform\":"
        " {\"rd_map\": [1, 1.1], \"vt_filter\": [100, 2, 4000, -2]}}, {\"target_f0\": 200, \"transform\": {}}]},"
        " {\"source_f0\": 400, \"targets\": []}, {\"targets\": [{\"target_f0\": 1}]}]}",
        "{\"targets\": [{\"target_f0\": 300, \"transform\": {\"noise_filter\": [[1, 2], 3]}}]}",
    };
    int i = 0;
    for (const char *d : docs) {
        std::string path = std::string(argv[1]) + "/seed" + std::to_string(i++) + ".json";
        FILE *f = fopen(path.c_str(), "w");
        if (!f) return 1;
        fputs(d, f);
        fclose(f);
    }
    return 0;
}

/* The same work as the layer's benchmark, written straight against the
 * client library's C interface: the yardstick of bench_fb.
 *
 *   bench_fb_raw <database> insert|fetch <rows>
 *
 * Prints the processor and wall seconds of the timed part (prepare to
 * commit) and a checksum. */
#include <ibase.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* The client library writes the outcome of a call here and the next call overwrites it, so check()
   has to follow directly after the call it judges. */
static ISC_STATUS_ARRAY status;

/* Ends the program with exit code 1 when the last call failed, which bench_fb takes as a failed
   run. A vector that begins with 1 but has zero second is no error, so a mere warning passes.
   fb_interpret moves p on by one message per call and returns 0 after the last. */
static void check(const char* what)
{
    if (status[0] == 1 && status[1]) {
        fprintf(stderr, "%s failed:\n", what);
        const ISC_STATUS* p = status;
        char buf[512];
        while (fb_interpret(buf, sizeof buf, &p))
            fprintf(stderr, "  %s\n", buf);
        exit(1);
    }
}

static double now(clockid_t clock)
{
    struct timespec ts;
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: bench_fb_raw <database> insert|fetch <rows>\n");
        return 2;
    }
    const char* path = argv[1];
    /* Any word other than "insert" runs the fetch, which reads the whole table and does not look
       at the row count. */
    const int insert = strcmp(argv[2], "insert") == 0;
    const long rows = atol(argv[3]);

    /* After the version byte each entry is a tag, a length byte and that many characters without a
       terminating zero, so a changed value needs its length changed too. The three entries make 1
       + 8 + 6 + 9 = 24 bytes. */
    char dpb[256];
    int n = 0;
    dpb[n++] = isc_dpb_version1;
    dpb[n++] = isc_dpb_user_name; dpb[n++] = 6; memcpy(dpb + n, "SYSDBA", 6); n += 6;
    dpb[n++] = isc_dpb_password; dpb[n++] = 4; memcpy(dpb + n, "test", 4); n += 4;
    dpb[n++] = isc_dpb_lc_ctype; dpb[n++] = 7; memcpy(dpb + n, "WIN1251", 7); n += 7;
    isc_db_handle db = 0;
    isc_attach_database(status, 0, path, &db, (short)n, dpb);
    check("attach");
    isc_tr_handle tr = 0;
    isc_start_transaction(status, &tr, 1, &db, 0, NULL);
    check("start");
    isc_stmt_handle st = 0;
    isc_dsql_allocate_statement(status, &db, &st);
    check("allocate");

    double checksum = 0;
    const double start = now(CLOCK_MONOTONIC);
    const double startCpu = now(CLOCK_PROCESS_CPUTIME_ID);
    if (insert) {
        XSQLDA* in = (XSQLDA*)calloc(1, XSQLDA_LENGTH(5));
        in->version = SQLDA_VERSION1;
        in->sqln = 5;
        isc_dsql_prepare(status, &tr, &st, 0,
                         "INSERT INTO BENCH (ID, NAME, QTY, AMOUNT, BORN) VALUES (?, ?, ?, ?, ?)",
                         3, NULL);
        check("prepare");
        /* Sets up one entry per parameter; the types are then overridden below to suit the C
           variables. The addresses are bound once, so the loop only has to change the variables
           before each execute. */
        isc_dsql_describe_bind(status, &st, 1, in);
        check("describe");
        ISC_INT64 id;
        char name[64];
        ISC_LONG qty;
        double amount;
        ISC_DATE born;
        short ind[5] = {0, 0, 0, 0, 0};
        in->sqlvar[0].sqltype = SQL_INT64 | 1; in->sqlvar[0].sqllen = 8; in->sqlvar[0].sqlscale = 0;
        in->sqlvar[0].sqldata = (char*)&id;
        /* SQL_TEXT takes bare characters without the length prefix of a VARCHAR, so sqllen must be
           set anew for each row. The low bit added to the types makes the library read the
           indicators, which stay 0 for "not null". */
        in->sqlvar[1].sqltype = SQL_TEXT | 1; in->sqlvar[1].sqldata = name;
        in->sqlvar[2].sqltype = SQL_LONG | 1; in->sqlvar[2].sqllen = 4; in->sqlvar[2].sqlscale = 0;
        in->sqlvar[2].sqldata = (char*)&qty;
        in->sqlvar[3].sqltype = SQL_DOUBLE | 1; in->sqlvar[3].sqllen = 8; in->sqlvar[3].sqlscale = 0;
        in->sqlvar[3].sqldata = (char*)&amount;
        in->sqlvar[4].sqltype = SQL_TYPE_DATE | 1; in->sqlvar[4].sqllen = 4;
        in->sqlvar[4].sqldata = (char*)&born;
        for (int i = 0; i < 5; ++i)
            in->sqlvar[i].sqlind = &ind[i];
        for (long r = 0; r < rows; ++r) {
            id = 1000000000000LL + r;
            /* The escaped bytes are in the connection's WIN1251, one byte per character, and
               snprintf returns the length needed: 8 + 6 = 14 for row 0. These values must equal
               those of the layer's insert, as bench_fb compares the two databases. */
            in->sqlvar[1].sqllen = (short)snprintf(name, sizeof name, "Pupil %ld \xcf\xf0\xe8\xe2\xe5\xf2", r);
            qty = (ISC_LONG)(r % 1000);
            amount = r * 0.25;
            born = 40000 + (ISC_DATE)(r % 5000);
            isc_dsql_execute(status, &tr, &st, 1, in);
            check("execute");
        }
        free(in);
        checksum = (double)rows;
    } else {
        XSQLDA* out = (XSQLDA*)calloc(1, XSQLDA_LENGTH(5));
        out->version = SQLDA_VERSION1;
        out->sqln = 5;
        /* Given an output area, prepare also describes the columns, so no separate describe call
           is needed. */
        isc_dsql_prepare(status, &tr, &st, 0, "SELECT ID, NAME, QTY, AMOUNT, BORN FROM BENCH", 3, out);
        check("prepare");
        static char data[5][128];
        short ind[5];
        for (int i = 0; i < 5; ++i) {
            out->sqlvar[i].sqldata = data[i];
            out->sqlvar[i].sqlind = &ind[i];
        }
        isc_dsql_execute(status, &tr, &st, 1, NULL);
        check("execute");
        /* The loop stops at the end of the rows and at an error alike; the check after it tells
           them apart. */
        while (isc_dsql_fetch(status, &st, 1, out) == 0) {
            ISC_INT64 id;
            short len;
            ISC_LONG qty;
            double amount;
            ISC_DATE born;
            memcpy(&id, data[0], 8);
            /* A VARCHAR arrives as a two-byte length followed by its characters, and only the
               length is needed. */
            memcpy(&len, data[1], 2);
            memcpy(&qty, data[2], 4);
            memcpy(&amount, data[3], 8);
            memcpy(&born, data[4], 4);
            /* Row 0 adds 0 + 14 + 0 + 0 + 40000 = 40014, row 1 adds 1 + 14 + 1 + 0.25 + 40001 =
               40017.25. The layer's fetch must sum the same terms, or bench_fb rejects the round. */
            checksum += (double)(id % 1000) + len + qty + amount + born;
        }
        check("fetch");
        free(out);
    }
    isc_commit_transaction(status, &tr);
    check("commit");
    const double elapsed = now(CLOCK_MONOTONIC) - start;
    const double cpu = now(CLOCK_PROCESS_CPUTIME_ID) - startCpu;
    isc_dsql_free_statement(status, &st, DSQL_drop);
    isc_detach_database(status, &db);
    /* bench_fb splits this line at single spaces and reads the fields by position. */
    printf("%.6f %.6f %.1f\n", cpu, elapsed, checksum);
    return 0;
}

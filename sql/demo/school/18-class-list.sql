/* "Список класса" on the demo school honours what its window sends: the
   pupils who stood in the class on the date asked ("Дата начала", DATE_FROM;
   none: today), of the sex asked ("Пол", SEX, the value's text; none: both),
   each with the day the pupil came into the class; their count; and the
   pupils who left the class by that date. Who stood where on a day is read
   from the pupils' movements (FX_PUPIL_MOVEMENT): a pupil stands in the
   class his last movement up to that day took him to; a pupil with no
   movement stands where his link puts him, from the day it was made. */

SET TERM ^ ;

/* The pupils of the class on the date, of the sex (text; Null or empty:
   both), with the day each came into it (IS_IN 1), and the pupils who left
   it by the date (IS_IN 0), by name. */
CREATE PROCEDURE DEMO_CLASS_PUPILS (A_CLASS_ID BIGINT, A_DATE DATE, A_SEX VARCHAR(255))
RETURNS (PUPIL_ID BIGINT, CAPTION VARCHAR(1000), SINCE DATE, IS_IN SMALLINT)
AS
DECLARE D DATE;
DECLARE TO_CLASS BIGINT;
DECLARE AT_DATE DATE;
DECLARE S VARCHAR(255);
BEGIN
  D = COALESCE(A_DATE, CURRENT_DATE);
  FOR SELECT P.PUPIL_ID, FX_CAPTION(P.PUPIL_ID, 0) FROM (
          SELECT M.PUPIL_ID FROM FX_PUPIL_MOVEMENT M
            WHERE M.TO_CLASS_ID = :A_CLASS_ID OR M.FROM_CLASS_ID = :A_CLASS_ID
          UNION
          SELECT L.OBJ_ID FROM LINKS L JOIN OBJECTS O ON O.OBJ_ID = L.OBJ_ID AND O.TYPE_ID = 10
            WHERE L.PARENT_ID = :A_CLASS_ID) P
      ORDER BY 2, 1
      INTO :PUPIL_ID, :CAPTION
  DO
  BEGIN
    S = NULL;
    SELECT FIRST 1 LV.VAL FROM VALL V JOIN LISTVALS LV ON LV.LISTVAL_ID = V.LISTVAL_ID
      WHERE V.OBJ_ID = :PUPIL_ID AND V.PARAM_ID = 88 AND V.IS_DEL = 0
      INTO :S;
    IF (COALESCE(A_SEX, '') = '' OR S IS NOT DISTINCT FROM A_SEX) THEN
    BEGIN
      IS_IN = NULL;
      SINCE = NULL;
      IF (EXISTS (SELECT 1 FROM FX_PUPIL_MOVEMENT WHERE PUPIL_ID = :PUPIL_ID)) THEN
      BEGIN
        TO_CLASS = NULL;
        AT_DATE = NULL;
        SELECT FIRST 1 TO_CLASS_ID, ACTION_DATE FROM FX_PUPIL_MOVEMENT
          WHERE PUPIL_ID = :PUPIL_ID AND ACTION_DATE <= :D
          ORDER BY ACTION_DATE DESC, MOVEMENT_ID DESC
          INTO :TO_CLASS, :AT_DATE;
        IF (AT_DATE IS NOT NULL AND TO_CLASS IS NOT DISTINCT FROM A_CLASS_ID) THEN
        BEGIN
          IS_IN = 1;
          SINCE = AT_DATE;
        END
        ELSE IF (EXISTS (SELECT 1 FROM FX_PUPIL_MOVEMENT WHERE PUPIL_ID = :PUPIL_ID AND ACTION_DATE <= :D
                                                           AND FROM_CLASS_ID = :A_CLASS_ID)) THEN
          IS_IN = 0;
      END
      ELSE
      BEGIN
        SELECT FIRST 1 CAST(DATE_INS AS DATE), IIF(DATE_DEL IS NULL OR CAST(DATE_DEL AS DATE) > :D, 1, 0)
          FROM LINKS WHERE OBJ_ID = :PUPIL_ID AND PARENT_ID = :A_CLASS_ID AND CAST(DATE_INS AS DATE) <= :D
          ORDER BY IIF(DATE_DEL IS NULL, 0, 1), LINK_ID DESC
          INTO :SINCE, :IS_IN;
        IF (IS_IN = 0) THEN
          SINCE = NULL;
      END
      IF (IS_IN IS NOT NULL) THEN
        SUSPEND;
    END
  END
END^

/* A day as the list writes it, with its year: "1 сентября 2025". */
CREATE FUNCTION DEMO_DAY_TEXT (A_DAY DATE) RETURNS VARCHAR(40)
AS
BEGIN
  RETURN EXTRACT(DAY FROM A_DAY) || ' '
         || DECODE(EXTRACT(MONTH FROM A_DAY), 1, 'января', 2, 'февраля', 3, 'марта', 4, 'апреля', 5, 'мая',
                   6, 'июня', 7, 'июля', 8, 'августа', 9, 'сентября', 10, 'октября', 11, 'ноября', 'декабря')
         || ' ' || EXTRACT(YEAR FROM A_DAY);
END^

/* Three cells a pupil of the class on the date, as FX_REPORT_CLASS_LIST
   gives them: the number, the name and the day the pupil came into the
   class, written with its year (the day and month alone would read as a
   later date on a list dated before 1 September). */
CREATE PROCEDURE DEMO_REPORT_CLASS_LIST (A_CLASS_ID BIGINT, A_DATE DATE, A_SEX VARCHAR(255))
RETURNS (COL_NUM INTEGER, VAL VARCHAR(1000), DATA VARCHAR(20), ORIENTATION VARCHAR(20))
AS
DECLARE N INTEGER = 0;
DECLARE T VARCHAR(1000);
DECLARE D DATE;
BEGIN
  ORIENTATION = 'VERTICAL';
  FOR SELECT CAPTION, SINCE FROM DEMO_CLASS_PUPILS(:A_CLASS_ID, :A_DATE, :A_SEX) WHERE IS_IN = 1
      INTO :T, :D
  DO
  BEGIN
    N = N + 1;
    COL_NUM = 1; VAL = N; DATA = NULL;
    SUSPEND;
    COL_NUM = 2; VAL = T;
    SUSPEND;
    COL_NUM = 3; VAL = DEMO_DAY_TEXT(:D); DATA = NULL;
    SUSPEND;
  END
END^

SET TERM ; ^

UPDATE FX_QUERY SET SQL_TEXT = 'SELECT * FROM DEMO_REPORT_CLASS_LIST(:OBJ_ID, :DATE_FROM, :SEX)'
  WHERE REPORT_ID = 1 AND QUERY_NUM = 3;
UPDATE FX_QUERY SET SQL_TEXT = 'SELECT COUNT(*) FROM DEMO_CLASS_PUPILS(:OBJ_ID, :DATE_FROM, :SEX) WHERE IS_IN = 1'
  WHERE REPORT_ID = 1 AND QUERY_NUM = 4;
UPDATE FX_QUERY SET SQL_TEXT = 'SELECT CAPTION FROM DEMO_CLASS_PUPILS(:OBJ_ID, :DATE_FROM, :SEX) WHERE IS_IN = 0'
  WHERE REPORT_ID = 1 AND QUERY_NUM = 5;
COMMIT;

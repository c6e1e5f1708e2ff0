/* Pupil admission ("Принять ученика" on the class's bar): the kind of group
   of the classes, which the movement record names ("Класс" for a class,
   "Группа" for a class group). The previous institution is picked from the
   district's institutions of 06-institutions.sql. Every class stands in a
   class group, so that its admission shows the admission's group and writes
   the pupil's movement record. */

SET TERM ^ ;
EXECUTE BLOCK
AS
DECLARE K BIGINT;
DECLARE G BIGINT;
DECLARE C BIGINT;
DECLARE HOLDS SMALLINT;
BEGIN
  EXECUTE PROCEDURE DEMO_LISTVAL(32, 'Класс') RETURNING_VALUES :K;
  EXECUTE PROCEDURE DEMO_LISTVAL(32, 'Группа') RETURNING_VALUES :G;
  FOR SELECT O.OBJ_ID,
             IIF(EXISTS (SELECT 1 FROM LINKS L JOIN OBJECTS Q ON Q.OBJ_ID = L.OBJ_ID AND Q.TYPE_ID = 8
                         WHERE L.PARENT_ID = O.OBJ_ID AND L.DATE_DEL IS NULL), 1, 0)
        FROM OBJECTS O
        WHERE O.TYPE_ID = 8 AND EXISTS (SELECT 1 FROM LINKS L WHERE L.OBJ_ID = O.OBJ_ID AND L.DATE_DEL IS NULL)
        INTO :C, :HOLDS
  DO
    EXECUTE PROCEDURE FX_SET_VALUE(592, :C, IIF(:HOLDS = 1, :G, :K), 10);
END^
SET TERM ; ^
COMMIT;
